// The modem line on a machine with the test clock and a fake network:
// command mode, dialling, online mode and the escape, DTR and DCD, incoming
// calls and flow control.
#include <gtest/gtest.h>

#include <string>

#include "modem_rig.h"
#include "pc/uart.h"
#include "support/init_string.h"

namespace modem_test {
namespace {

using pc::uart::kMsrCts;
using pc::uart::kMsrDcd;
using pc::uart::kMsrDsr;
using pc::uart::kMsrRi;

using support::kInitCommand;

// Numbers and spaces, at least size bytes: text whose every byte is in its
// place, so a loss or a repeat shows.
std::string numbered_text(std::size_t size) {
  std::string text;
  for (int i = 0; text.size() < size; ++i) text += std::to_string(i) + ' ';
  return text;
}

TEST(ModemLine, AnswersTheProgramsInitialisationString) {
  ModemRig rig;
  // Echo is on until the line has run, so the line comes back first.
  EXPECT_EQ(rig.command(kInitCommand), kInitCommand + "\r\r\nOK\r\n");
  EXPECT_EQ(rig.command(kInitCommand), "\r\nOK\r\n");
}

TEST(ModemLine, CommandModeResults) {
  ModemRig rig;
  rig.command("ATE0");
  EXPECT_EQ(rig.command("ATX9"), "\r\nERROR\r\n");
  EXPECT_EQ(rig.command("AT S7=45 S7?"), "\r\n045\r\n\r\nOK\r\n");
  EXPECT_EQ(rig.command("AT" + std::string(300, 'E')), "\r\nERROR\r\n");
  EXPECT_EQ(rig.command("hello\r\nworld"), "");  // not commands: ignored
  rig.send("A/");
  EXPECT_EQ(rig.received(), "\r\n045\r\n\r\nOK\r\n");
  EXPECT_EQ(rig.command("ATV0"), "0\r");
  EXPECT_EQ(rig.command("ATQ1"), "");
  EXPECT_EQ(rig.command("ATQ0V1&W"), "\r\nOK\r\n");
  EXPECT_EQ(rig.command("ATZ"), "\r\nOK\r\n");
  EXPECT_EQ(rig.command("AT"), "AT\r\r\nOK\r\n");  // Z brought echo back
}

TEST(ModemLine, DialsAndConnectsAtTheUartsRate) {
  ModemRig rig;
  rig.command("ATE0X1");
  rig.send("ATDT bbs.example.org:2323\r");
  ASSERT_EQ(rig.net().dials.size(), 1u);
  EXPECT_EQ(rig.net().dials[0].host, "bbs.example.org");
  EXPECT_EQ(rig.net().dials[0].port, 2323);
  EXPECT_EQ(rig.received(), "");
  EXPECT_FALSE(rig.msr() & kMsrDcd);
  rig.net().complete(ConnectResult::kConnected);
  EXPECT_EQ(rig.received(), "\r\nCONNECT 2400\r\n");
  EXPECT_TRUE(rig.msr() & kMsrDcd);
  EXPECT_TRUE(rig.net().reading);

  rig.send("ATH\r");  // online: data, not a command
  EXPECT_EQ(rig.net().sent, "ATH\r");
  rig.net().remote_sends("Welcome\r\n");
  EXPECT_EQ(rig.received(), "Welcome\r\n");
}

TEST(ModemLine, ConnectReportsTheRateByResultLevel) {
  struct Case {
    unsigned baud;
    const char* setup;
    const char* connect;
  };
  for (const Case& c :
       {Case{1200, "ATE0X1", "\r\nCONNECT 1200\r\n"}, Case{2400, "ATE0X0", "\r\nCONNECT\r\n"},
        Case{2400, "ATE0X1V0", "10\r"}, Case{1200, "ATE0X4V0", "5\r"}}) {
    ModemRig rig;
    rig.set_rate(c.baud);
    rig.command(c.setup);
    rig.connect();
    EXPECT_EQ(rig.received(), c.connect) << c.setup << " at " << c.baud;
  }
}

TEST(ModemLine, FailedDialsByResultLevel) {
  struct Case {
    ConnectResult outcome;
    const char* level;
    const char* result;
  };
  for (const Case& c : {Case{ConnectResult::kRefused, "X4", "BUSY"},
                        Case{ConnectResult::kRefused, "X1", "NO CARRIER"},
                        Case{ConnectResult::kNotFound, "X4", "NO DIALTONE"},
                        Case{ConnectResult::kNotFound, "X1", "NO CARRIER"},
                        Case{ConnectResult::kFailed, "X4", "NO CARRIER"}}) {
    ModemRig rig;
    rig.command(std::string("ATE0") + c.level);
    rig.send("ATDTnowhere\r");
    rig.net().complete(c.outcome);
    EXPECT_EQ(rig.received(), std::string("\r\n") + c.result + "\r\n") << c.level;
    EXPECT_FALSE(rig.msr() & kMsrDcd);
    EXPECT_EQ(rig.command("AT"), "\r\nOK\r\n");  // back in command mode
  }
}

TEST(ModemLine, GivesUpAfterS7Seconds) {
  ModemRig rig;
  rig.command(kInitCommand);  // S7=70
  rig.send("ATDT10.0.0.1\r");
  rig.advance_ms(69'999);
  EXPECT_EQ(rig.received(), "");
  rig.advance_ms(1);
  EXPECT_EQ(rig.received(), "\r\nNO CARRIER\r\n");
  EXPECT_EQ(rig.net().closes, 1);
  // A late answer from the network after giving up changes nothing.
  rig.net().complete(ConnectResult::kConnected);
  EXPECT_EQ(rig.received(), "");
  EXPECT_EQ(rig.command("AT"), "\r\nOK\r\n");
}

TEST(ModemLine, AKeyAbortsTheDial) {
  ModemRig rig;
  rig.command("ATE0");
  rig.send("ATDT10.0.0.1\r");
  rig.send("x");
  EXPECT_EQ(rig.received(), "\r\nNO CARRIER\r\n");
  EXPECT_EQ(rig.net().closes, 1);
  EXPECT_FALSE(rig.net().dialling());
  rig.advance_ms(100'000);  // the S7 timer went with the dial
  EXPECT_EQ(rig.received(), "");
}

TEST(ModemLine, DialsThePhonebookAndTheLastNumber) {
  ModemRig rig({.phonebook = {{"5550100", {"127.0.0.1", 6400}}}});
  rig.command("ATE0");
  rig.send("ATDT555-0100\r");
  ASSERT_EQ(rig.net().dials.size(), 1u);
  EXPECT_EQ(rig.net().dials[0].host, "127.0.0.1");
  EXPECT_EQ(rig.net().dials[0].port, 6400);
  rig.net().complete(ConnectResult::kRefused);
  rig.received();
  rig.send("ATDL\r");
  ASSERT_EQ(rig.net().dials.size(), 2u);
  EXPECT_EQ(rig.net().dials[1].port, 6400);
  rig.net().complete(ConnectResult::kRefused);
  EXPECT_EQ(rig.received(), "\r\nBUSY\r\n");
  // A number the phonebook does not know goes nowhere.
  EXPECT_EQ(rig.command("ATDT5550111"), "\r\nNO DIALTONE\r\n");
  EXPECT_EQ(rig.command("ATDT5550100;"), "\r\nOK\r\n");
  EXPECT_EQ(rig.net().dials.size(), 2u);
}

TEST(ModemLine, EscapesWithGuardTimesAndGoesBackOnline) {
  ModemRig rig;
  rig.command("ATE0");
  rig.connect();
  rig.received();
  rig.advance_ms(2000);
  for (int i = 0; i < 3; ++i) {
    rig.send("+");
    rig.advance_ms(40);
  }
  EXPECT_EQ(rig.net().sent, "+++");  // they still go to the far side
  rig.advance_ms(959);
  EXPECT_EQ(rig.received(), "");
  rig.advance_ms(1);  // 1000 ms after the third
  EXPECT_EQ(rig.received(), "\r\nOK\r\n");
  EXPECT_TRUE(rig.msr() & kMsrDcd);  // still connected

  // Command mode now: the far side's text waits for ATO.
  rig.net().remote_sends("news");
  EXPECT_EQ(rig.command("ATI0"), "\r\n2400\r\n\r\nOK\r\n");
  EXPECT_EQ(rig.command("ATO"), "\r\nCONNECT 2400\r\nnews");
  rig.send("hi");
  EXPECT_EQ(rig.net().sent, "+++hi");
}

TEST(ModemLine, NoEscapeWithoutTheGuardTimes) {
  ModemRig rig;
  rig.command("ATE0");
  rig.connect();
  rig.received();
  rig.advance_ms(2000);
  rig.send("a+++");  // no silence before
  rig.advance_ms(5000);
  rig.send("+++");
  rig.advance_ms(500);
  rig.send("b");  // no silence after
  rig.advance_ms(5000);
  EXPECT_EQ(rig.received(), "");
  EXPECT_EQ(rig.net().sent, "a++++++b");
  rig.command("");  // still online: nothing is answered
  EXPECT_EQ(rig.received(), "");
}

TEST(ModemLine, S2AboveAsciiDisablesTheEscape) {
  ModemRig rig;
  rig.command("ATE0S2=200");
  rig.connect();
  rig.received();
  rig.advance_ms(2000);
  rig.send("+++");
  rig.advance_ms(2000);
  EXPECT_EQ(rig.received(), "");
}

TEST(ModemLine, HangsUpOnAthAndOnTheFarSideClosing) {
  ModemRig rig;
  rig.command("ATE0");
  rig.connect();
  rig.received();
  rig.advance_ms(2000);
  rig.send("+++");
  rig.advance_ms(2000);
  EXPECT_EQ(rig.received(), "\r\nOK\r\n");
  EXPECT_EQ(rig.command("ath"), "\r\nOK\r\n");
  EXPECT_EQ(rig.net().closes, 1);
  EXPECT_FALSE(rig.msr() & kMsrDcd);
  EXPECT_EQ(rig.command("ATO"), "\r\nNO CARRIER\r\n");

  rig.connect();
  rig.net().remote_sends("bye\r\n");
  rig.net().remote_closes();
  EXPECT_EQ(rig.received(), "\r\nCONNECT 2400\r\nbye\r\n\r\nNO CARRIER\r\n");
  EXPECT_FALSE(rig.msr() & kMsrDcd);
  EXPECT_EQ(rig.command("AT"), "\r\nOK\r\n");
}

TEST(ModemLine, ControlLinesFollowCarrierAndAmpersandC) {
  ModemRig rig;
  std::uint8_t msr = rig.msr();
  EXPECT_TRUE(msr & kMsrDsr);
  EXPECT_TRUE(msr & kMsrCts);
  EXPECT_FALSE(msr & kMsrDcd);
  rig.command("ATE0&C0");
  EXPECT_TRUE(rig.msr() & kMsrDcd);  // &C0: always on
  rig.command("AT&C1");
  EXPECT_FALSE(rig.msr() & kMsrDcd);
}

TEST(ModemLine, DroppingDtrFollowsAmpersandD) {
  struct Case {
    const char* setting;
    const char* result;  // after the drop
    bool connected;      // afterwards
    bool online;         // afterwards
  };
  for (const Case& c : {Case{"&D0", "", true, true}, Case{"&D1", "\r\nOK\r\n", true, false},
                        Case{"&D2", "\r\nNO CARRIER\r\n", false, false},
                        Case{"&D3", "\r\nNO CARRIER\r\n", false, false}}) {
    ModemRig rig;
    rig.command(std::string("ATE0") + c.setting);
    rig.connect();
    rig.received();
    rig.set_dtr(false);
    rig.advance_ms(49);  // S25=5: 50 ms before a drop counts
    EXPECT_EQ(rig.received(), "") << c.setting;
    rig.advance_ms(1);
    EXPECT_EQ(rig.received(), c.result) << c.setting;
    EXPECT_EQ(rig.net().connected(), c.connected) << c.setting;
    rig.set_dtr(true);
    rig.send("x");
    EXPECT_EQ(rig.net().sent == "x", c.online) << c.setting;
  }
  // &D3 also resets: echo is back on.
  ModemRig rig;
  rig.command("ATE0&D3");
  rig.set_dtr(false);
  rig.advance_ms(100);
  rig.set_dtr(true);
  EXPECT_EQ(rig.command("AT"), "AT\r\r\nOK\r\n");
}

TEST(ModemLine, ABriefDtrDropIsIgnored) {
  ModemRig rig;
  rig.command("ATE0");
  rig.connect();
  rig.received();
  rig.set_dtr(false);
  rig.advance_ms(30);
  rig.set_dtr(true);
  rig.advance_ms(1000);
  EXPECT_EQ(rig.received(), "");
  EXPECT_TRUE(rig.net().connected());
}

TEST(ModemLine, RingsForACallerAndAnswers) {
  ModemRig rig;
  rig.command("ATE0");
  rig.net().caller_arrives();
  EXPECT_EQ(rig.received(), "\r\nRING\r\n");
  EXPECT_TRUE(rig.msr() & kMsrRi);
  rig.advance_ms(2000);
  EXPECT_FALSE(rig.msr() & kMsrRi);
  rig.advance_ms(4000);
  EXPECT_EQ(rig.received(), "\r\nRING\r\n");
  EXPECT_EQ(rig.command("ATS1?"), "\r\n002\r\n\r\nOK\r\n");
  EXPECT_EQ(rig.command("ATA"), "\r\nCONNECT 2400\r\n");
  EXPECT_EQ(rig.net().answers, 1);
  EXPECT_TRUE(rig.msr() & kMsrDcd);
  rig.advance_ms(12'000);
  EXPECT_EQ(rig.received(), "");  // no more rings once answered
}

TEST(ModemLine, AutoAnswersOnTheS0thRing) {
  ModemRig rig;
  rig.command("ATE0S0=2");
  rig.net().caller_arrives("hello");
  EXPECT_EQ(rig.received(), "\r\nRING\r\n");
  rig.advance_ms(6000);
  // What the caller sent while it rang comes after CONNECT.
  EXPECT_EQ(rig.received(), "\r\nRING\r\n\r\nCONNECT 2400\r\nhello");
}

TEST(ModemLine, StopsRingingWhenTheCallerGoes) {
  ModemRig rig;
  rig.command("ATE0");
  rig.net().caller_arrives();
  rig.received();
  rig.net().caller_leaves();
  rig.advance_ms(12'000);
  EXPECT_EQ(rig.received(), "");
  EXPECT_EQ(rig.command("ATA"), "\r\nNO CARRIER\r\n");
  EXPECT_EQ(rig.command("ATS1?"), "\r\n000\r\n\r\nOK\r\n");
}

TEST(ModemLine, StopsReadingWhileTheUartBacklogIsFull) {
  ModemRig rig;
  rig.command("ATE0");
  rig.connect();
  rig.received();
  // One read more than the backlog has room for (the room shrank meanwhile).
  rig.net().remote_sends(std::string(pc::Uart::kUnpacedBacklog + 10, 'x'));
  EXPECT_EQ(rig.backlog(), pc::Uart::kUnpacedBacklog);
  EXPECT_FALSE(rig.net().reading);
  std::size_t most_waiting = 0;
  EXPECT_EQ(rig.received_all(&most_waiting), std::string(pc::Uart::kUnpacedBacklog + 10, 'x'));
  EXPECT_LE(most_waiting, pc::Uart::kUnpacedBacklog);
  EXPECT_TRUE(rig.net().reading);
}

// The modem's own output goes into the UART's backlog no faster than it has
// room, like the host's text: a listing far larger than the backlog arrives
// whole while the backlog keeps its bound.
TEST(ModemLine, ALongAnswerWaitsForTheBacklogsRoom) {
  ModemRig rig;
  rig.command("ATE0");
  const std::string one_listing = rig.command("AT&V");
  std::string line = "AT";
  for (int i = 0; i < 120; ++i) line += "&V";
  rig.send(line + "\r");
  EXPECT_EQ(rig.backlog(), pc::Uart::kUnpacedBacklog);

  // Typed while the modem is still answering to a terminal that does not
  // read: dropped.
  rig.send("ATS7=45\r");
  std::size_t most_waiting = 0;
  const std::string answer = rig.received_all(&most_waiting);
  EXPECT_LE(most_waiting, pc::Uart::kUnpacedBacklog);
  // One listing is its lines and the OK after them; 120 of them are the
  // lines 120 times over, then one OK.
  const std::string ok = "\r\nOK\r\n";
  ASSERT_GT(one_listing.size(), ok.size());
  ASSERT_EQ(one_listing.substr(one_listing.size() - ok.size()), ok);
  const std::string lines = one_listing.substr(0, one_listing.size() - ok.size());
  std::size_t found = 0;
  for (std::size_t at = answer.find(lines.substr(2)); at != std::string::npos;
       at = answer.find(lines.substr(2), at + 1)) {
    ++found;
  }
  EXPECT_EQ(found, 120u);
  EXPECT_GT(answer.size(), 120 * (lines.size() - 4));
  EXPECT_EQ(answer.substr(answer.size() - ok.size()), ok);
  EXPECT_EQ(rig.command("ATS7?"), "\r\n030\r\n\r\nOK\r\n");  // as it was, not 45
}

// What the far side sent while the modem was in command mode (up to 4 KiB
// and one read) reaches the terminal on ATO as room comes, before anything
// more is read.
TEST(ModemLine, TheTextHeldInCommandModeFollowsOnAtoAsRoomComes) {
  ModemRig rig;
  rig.command("ATE0");
  rig.connect();
  rig.received();
  rig.advance_ms(1000);
  rig.send("+++");
  rig.advance_ms(1000);
  EXPECT_EQ(rig.received(), "\r\nOK\r\n");

  const std::string text = numbered_text(6000);
  rig.net().remote_sends(text.substr(0, 4000));
  EXPECT_TRUE(rig.net().reading);
  rig.net().remote_sends(text.substr(4000));
  EXPECT_FALSE(rig.net().reading);  // held: 4 KiB and one read
  EXPECT_EQ(rig.received(), "");

  rig.send("ATO\r");
  EXPECT_EQ(rig.backlog(), pc::Uart::kUnpacedBacklog);
  EXPECT_FALSE(rig.net().reading);  // nothing more until the held text is in
  std::size_t most_waiting = 0;
  EXPECT_EQ(rig.received_all(&most_waiting), "\r\nCONNECT 2400\r\n" + text);
  EXPECT_LE(most_waiting, pc::Uart::kUnpacedBacklog);
  EXPECT_TRUE(rig.net().reading);
}

// What a caller sent while it rang reaches the terminal after CONNECT the
// same way.
TEST(ModemLine, ACallersEarlyTextFollowsOnAtaAsRoomComes) {
  ModemRig rig;
  rig.command("ATE0");
  const std::string text = numbered_text(6000);
  rig.net().caller_arrives(text);
  EXPECT_EQ(rig.received(), "\r\nRING\r\n");
  rig.send("ATA\r");
  EXPECT_EQ(rig.backlog(), pc::Uart::kUnpacedBacklog);
  std::size_t most_waiting = 0;
  EXPECT_EQ(rig.received_all(&most_waiting), "\r\nCONNECT 2400\r\n" + text);
  EXPECT_LE(most_waiting, pc::Uart::kUnpacedBacklog);
  EXPECT_TRUE(rig.net().reading);
}

TEST(ModemLine, GarbageInCommandModeLeavesItWorking) {
  ModemRig rig;
  std::uint32_t seed = 12345;
  std::string garbage;
  while (garbage.size() < 20000) {
    seed = seed * 1103515245 + 12345;
    char c = static_cast<char>(seed >> 16);
    // S registers stay as they are, so that CR still ends a line below.
    if (c == 'S' || c == 's' || c == '=') continue;
    // Plenty of command line starts among the noise.
    garbage += (seed & 0x300) == 0 ? std::string("AT") + c : std::string(1, c);
  }
  rig.send(garbage);
  rig.received();
  rig.command("");  // ends a line left open, or abandons a dial
  rig.command("ATZ");
  EXPECT_EQ(rig.command("ATE0"), "ATE0\r\r\nOK\r\n");
  EXPECT_EQ(rig.command("AT"), "\r\nOK\r\n");
}

TEST(ModemLine, TheFarSidesTextComesAtTheUartsRate) {
  ModemRig rig({.pace = true});
  rig.send("ATE0\r");
  rig.connect();
  EXPECT_EQ(rig.received_for_ms(200), "ATE0\r\r\nOK\r\n\r\nCONNECT 2400\r\n");
  rig.net().remote_sends(std::string(1000, 'x'));
  // 2400 bps at 10 bits a character: 240 characters a second.
  EXPECT_NEAR(static_cast<double>(rig.received_for_ms(1000).size()), 240.0, 1.0);
}

TEST(ModemLine, SpeaksTelnetOnTheCall) {
  ModemRig rig({.telnet = true});
  rig.command("ATE0");
  rig.connect();
  rig.received();
  rig.net().remote_sends(
      "\xFF\xFD\x18"
      "a\xFF\xFF"
      "b");  // DO TTYPE, data with IAC IAC
  EXPECT_EQ(rig.received(),
            "a\xFF"
            "b");
  EXPECT_EQ(rig.net().sent, "\xFF\xFB\x18");  // WILL TTYPE
  rig.send("\xFF\r");
  EXPECT_EQ(rig.net().sent, std::string("\xFF\xFB\x18\xFF\xFF\r") + '\0');
}

TEST(ModemLine, TelnetReportsTheRowsItIsGiven) {
  for (int rows : {25, 22}) {
    ModemRig rig({.telnet = true, .terminal = {.rows = rows}});
    rig.command("ATE0");
    rig.connect();
    rig.net().remote_sends("\xFF\xFD\x1F");  // DO NAWS
    EXPECT_EQ(rig.net().sent, std::string("\xFF\xFB\x1F\xFF\xFA\x1F") + '\0' + "P" + '\0' +
                                  static_cast<char>(rows) + "\xFF\xF0");
  }
}

TEST(ModemLine, AFixedPaceIsTheRateItConnectsAtAndCarriesData) {
  ModemRig rig({.pace = true, .pace_bps = 38400});
  rig.set_rate(2400);  // what the program's Modem menu sets
  rig.command("ATE0X1");
  rig.received_for_ms(50);
  // A reader quick enough never to hold the line back.
  auto read_for_us = [&rig](int us) {
    std::string text;
    for (int t = 0; t < us; t += 100) {
      rig.clock().advance_us(100);
      text += rig.received();
    }
    return text;
  };
  rig.connect();
  EXPECT_EQ(read_for_us(10'000), "\r\nCONNECT 38400\r\n");
  // 200 characters at 38400 8N1 take 52.2 ms (at 2400 they would take 833).
  rig.net().remote_sends(std::string(200, 'x'));
  std::string data = read_for_us(51'000);
  EXPECT_LT(data.size(), 200u);
  data += read_for_us(2'000);
  EXPECT_EQ(data, std::string(200, 'x'));
}

}  // namespace
}  // namespace modem_test
