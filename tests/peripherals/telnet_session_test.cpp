// The telnet layer against a recorded server opening and broken streams.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "peripherals/modem/telnet_session.h"

namespace peripherals::modem {
namespace {

// Telnet bytes, written readably.
constexpr char IAC = '\xFF', DONT = '\xFE', DO = '\xFD', WONT = '\xFC', WILL = '\xFB', SB = '\xFA',
               SE = '\xF0';
constexpr char BINARY = 0, ECHO = 1, SGA = 3, TTYPE = 24, NAWS = 31, TSPEED = 32, NEW_ENVIRON = 39;

std::string neg(char cmd, char option) { return {IAC, cmd, option}; }

class TelnetSessionTest : public ::testing::Test {
 protected:
  void from_server(const std::string& bytes) {
    session_.receive(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  void from_terminal(const std::string& bytes) {
    session_.send(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  std::string take_network() { return std::exchange(network_, {}); }

  std::string terminal_;
  std::string network_;
  TelnetSession session_{[this](const std::uint8_t* d, std::size_t n) {
                           terminal_.append(reinterpret_cast<const char*>(d), n);
                         },
                         [this](const std::uint8_t* d, std::size_t n) {
                           network_.append(reinterpret_cast<const char*>(d), n);
                         }};
};

TEST_F(TelnetSessionTest, AnswersARecordedServerOpening) {
  // A login server's first packet: what it asks of the client and offers.
  from_server(neg(DO, TTYPE) + neg(DO, TSPEED) + neg(DO, NEW_ENVIRON) + neg(WILL, ECHO) +
              neg(WILL, SGA) + neg(DO, NAWS) + neg(DO, ECHO) + neg(WILL, BINARY) +
              neg(WILL, TSPEED));
  EXPECT_EQ(take_network(),
            (neg(WILL, TTYPE) + neg(WONT, TSPEED) + neg(WONT, NEW_ENVIRON) + neg(DO, ECHO) +
             neg(DO, SGA) + neg(WILL, NAWS) + std::string{IAC, SB, NAWS, 0, 80, 0, 25, IAC, SE} +
             neg(WONT, ECHO) + neg(DO, BINARY) + neg(DONT, TSPEED)));

  from_server(std::string{IAC, SB, TTYPE, 1, IAC, SE});  // SEND
  EXPECT_EQ(take_network(), (std::string{IAC, SB, TTYPE, 0} + "DUMB" + std::string{IAC, SE}));

  // Requests for what is already agreed get no answer: no negotiation loop.
  from_server(neg(WILL, ECHO) + neg(DO, TTYPE) + neg(WILL, SGA));
  EXPECT_EQ(take_network(), "");
  // Taking an option back is acknowledged once.
  from_server(neg(WONT, ECHO) + neg(WONT, ECHO) + neg(DONT, NAWS));
  EXPECT_EQ(take_network(), neg(DONT, ECHO) + neg(WONT, NAWS));
  EXPECT_EQ(terminal_, "");
}

TEST_F(TelnetSessionTest, PassesDataAndHidesTheProtocol) {
  from_server("login: " + std::string{IAC, IAC} + "x" + std::string{IAC, SB, NEW_ENVIRON} + "junk" +
              std::string{IAC, SE} + "\r\nok\r" + std::string(1, '\0') + "end");
  EXPECT_EQ(terminal_, "login: \xFFx\r\nok\rend");
}

// Only the one NUL right after each CR is dropped, in one read or split
// across two at any point.
TEST(TelnetSession, DropsTheNulAfterEachCrAndNothingElse) {
  const std::string nul(1, '\0');
  const std::pair<std::string, std::string> cases[] = {
      {"a\r" + nul + "b", "a\rb"},
      {"\r\r" + nul + "x", "\r\rx"},
      {"\r" + nul + nul + "y", "\r" + nul + "y"},
      {nul + "\rz\r\n" + nul, nul + "\rz\r\n" + nul},
      {"\r" + nul + "\r" + nul + "\r", "\r\r\r"},
  };
  for (const auto& [sent, shown] : cases) {
    for (std::size_t cut = 0; cut <= sent.size(); ++cut) {
      std::string terminal;
      TelnetSession session(
          [&](const std::uint8_t* d, std::size_t n) {
            terminal.append(reinterpret_cast<const char*>(d), n);
          },
          [](const std::uint8_t*, std::size_t) {});
      for (const std::string& part : {sent.substr(0, cut), sent.substr(cut)})
        session.receive(reinterpret_cast<const std::uint8_t*>(part.data()), part.size());
      EXPECT_EQ(terminal, shown) << "cut at " << cut;
    }
  }
}

TEST_F(TelnetSessionTest, SurvivesSequencesCutAnywhere) {
  const std::string stream = "a" + neg(WILL, ECHO) + std::string{IAC, IAC} + "b" +
                             std::string{IAC, SB, TTYPE, 1, IAC, SE} + "c\r" +
                             std::string(1, '\0') + "d";
  // The same stream one byte at a time gives the same text and answers.
  for (char byte : stream) from_server(std::string(1, byte));
  EXPECT_EQ(terminal_,
            "a\xFF"
            "bc\rd");
  EXPECT_EQ(take_network(),
            (neg(DO, ECHO) + std::string{IAC, SB, TTYPE, 0} + "DUMB" + std::string{IAC, SE}));
}

TEST(TelnetSession, TellsTheTerminalTypeAndSizeOnlyWhenAsked) {
  for (const TelnetTerminal terminal :
       {TelnetTerminal{}, TelnetTerminal{.rows = 22, .ansi = true}}) {
    std::string network;
    TelnetSession session([](const std::uint8_t*, std::size_t) {},
                          [&](const std::uint8_t* d, std::size_t n) {
                            network.append(reinterpret_cast<const char*>(d), n);
                          },
                          terminal);
    session.receive(reinterpret_cast<const std::uint8_t*>("hi"), 2);
    EXPECT_EQ(network, "");  // nothing offered unasked
    const std::string ask =
        neg(DO, TTYPE) + std::string{IAC, SB, TTYPE, 1, IAC, SE} + neg(DO, NAWS);
    session.receive(reinterpret_cast<const std::uint8_t*>(ask.data()), ask.size());
    const std::string type = terminal.ansi ? "ANSI" : "DUMB";
    const std::string size = {IAC, SB, NAWS, 0, 80, 0, static_cast<char>(terminal.rows), IAC, SE};
    const std::string answer = neg(WILL, TTYPE) + std::string{IAC, SB, TTYPE, 0} + type +
                               std::string{IAC, SE} + neg(WILL, NAWS) + size;
    EXPECT_EQ(network, answer);
  }
}

TEST_F(TelnetSessionTest, RecoversFromGarbage) {
  // An endless subnegotiation, then a stray SE and a bad command, then text.
  from_server(std::string{IAC, SB, TTYPE} + std::string(20000, 'x'));
  from_server(std::string{IAC, SE, IAC, '\x01'} + "after");
  EXPECT_NE(terminal_.find("after"), std::string::npos);
  EXPECT_EQ(terminal_.find('x'), std::string::npos);
}

TEST_F(TelnetSessionTest, EscapesTheTerminalsBytes) {
  from_terminal(
      "a\xFF"
      "b\r");
  EXPECT_EQ(take_network(),
            "a\xFF\xFF"
            "b\r" +
                std::string(1, '\0'));
  from_server(neg(DO, BINARY));
  take_network();
  from_terminal("\r\xFF");
  EXPECT_EQ(take_network(), "\r\xFF\xFF");
}

TEST_F(TelnetSessionTest, AsksForBinaryBothWaysForFileTransfers) {
  session_.ask_binary();
  EXPECT_EQ(take_network(), neg(WILL, BINARY) + neg(DO, BINARY));
  EXPECT_FALSE(session_.binary_both_ways());
  from_server(neg(DO, BINARY));
  EXPECT_FALSE(session_.binary_both_ways());
  from_server(neg(WILL, BINARY));
  EXPECT_EQ(take_network(), "");  // agreed: nothing more to say
  EXPECT_TRUE(session_.binary_both_ways());
  // CR goes bare, IAC doubled; from the server, CR NUL and IAC IAC as data.
  from_terminal(std::string("\r\0\xff", 3));
  EXPECT_EQ(take_network(), std::string("\r\0\xff\xff", 4));
  from_server(std::string("\r\0\xff\xff", 4));
  EXPECT_EQ(terminal_, std::string("\r\0\xff", 3));
  // A server that takes it back makes the call not clean again.
  from_server(neg(WONT, BINARY));
  EXPECT_FALSE(session_.binary_both_ways());
}

TEST_F(TelnetSessionTest, BinaryServerKeepsNulAfterCr) {
  from_server(neg(WILL, BINARY) + "\r" + std::string(1, '\0'));
  EXPECT_EQ(terminal_, std::string("\r") + '\0');
}

}  // namespace
}  // namespace peripherals::modem
