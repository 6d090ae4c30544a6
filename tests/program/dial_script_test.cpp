// The dial script: dial.cmd run by Auto Dial, line by line, against the test
// line and the test clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/temp_current_dir.h"
#include "pc/keyboard.h"
#include "support/program.h"

namespace {

using support::Program;
namespace key = pc::key;

constexpr std::uint64_t kByteWaitUs = 40'000;
constexpr std::uint64_t kPauseUs = 1'000'000;
constexpr std::uint64_t kPauseStepUs = 50'000;

class DialScript : public testing::Test {
 protected:
  void SetUp() override {
    p.start();
    p.line().clear_sent();
    waits_before = p.clock().waits().size();
  }

  // The Dialing menu opens on Auto Dial the first time.
  void auto_dial() { p.keys({key::kF10, key::kEnter}); }
  // Auto Dial with these bytes already waiting in the receive ring: they
  // arrive while the menu is open, when nothing reads the ring.
  void auto_dial_with_waiting(std::string_view bytes) {
    p.key(key::kF10);
    p.host(bytes);
    p.key(key::kEnter);
  }

  // A pause waits in steps, looking at the keyboard between them: a run of
  // steps counts as one wait here.
  std::vector<std::uint64_t> waits_since_start() {
    std::vector<std::uint64_t> durations;
    auto waits = p.clock().waits();
    bool in_pause = false;
    for (std::size_t i = waits_before; i < waits.size(); ++i) {
      const bool step = waits[i].duration_us == kPauseStepUs;
      if (step && in_pause && durations.back() < kPauseUs) {
        durations.back() += kPauseStepUs;
      } else {
        durations.push_back(waits[i].duration_us);
      }
      in_pause = step;
    }
    return durations;
  }

  std::string input_line() const {
    std::string text = p.row_text(23);
    return text.substr(0, text.find_last_not_of(' ') + 1);
  }

  // The key reaches the keyboard buffer after_us from now on the test clock,
  // while the program runs.
  void key_after(std::uint64_t after_us, std::uint16_t word) {
    p.machine().schedule_after_us(after_us, [this, word] { p.machine().keyboard().push(word); });
  }

  int row_containing(const std::string& text) const {
    for (int row = 1; row <= 22; ++row)
      if (p.row_text(row).find(text) != std::string::npos) return row;
    return 0;
  }

  fixtures::TempCurrentDir dir;
  Program p;
  std::size_t waits_before = 0;
};

struct RuleCase {
  const char* name;
  std::string script;
  std::string sent;
  int pauses;
};

void PrintTo(const RuleCase& c, std::ostream* os) { *os << c.name; }

class DialScriptRule : public DialScript, public testing::WithParamInterface<RuleCase> {};

TEST_P(DialScriptRule, SendsAndPausesAsItsKeywordsSay) {
  const RuleCase& c = GetParam();
  dir.write("dial.cmd", c.script);
  auto_dial();

  EXPECT_EQ(p.sent(), c.sent);
  // Every byte sent costs one 40 ms wait, every pause one second, nothing else.
  std::vector<std::uint64_t> expected(c.sent.size(), kByteWaitUs);
  std::vector<std::uint64_t> waits = waits_since_start();
  std::erase(waits, kPauseUs);
  EXPECT_EQ(waits, expected);
  EXPECT_EQ(static_cast<int>(waits_since_start().size() - waits.size()), c.pauses);
}

const std::string k79 = std::string(79, 'x');

INSTANTIATE_TEST_SUITE_P(
    Keywords, DialScriptRule,
    testing::Values(RuleCase{"Argument", "transmit ATZ\n", "ATZ\r", 0},
                    RuleCase{"NoArgument", "transmit\n", "\r", 0},
                    RuleCase{"ArgumentCR", "transmit CR\n", "\r\n", 0},
                    RuleCase{"CRInsideArgument", "transmit ACRE\n", "\r\n", 0},
                    RuleCase{"LowerCaseCr", "transmit cr\n", "cr\r", 0},
                    RuleCase{"CapitalsNotKeywords", "TRANSMIT ATZ\nWAITFOR OK\nPAUSE\n", "", 0},
                    RuleCase{"KeywordInsideAWord", "xtransmitx hello\n", "hello\r", 0},
                    RuleCase{"TransmitAsArgumentOfWaitfor", "waitfor transmit\n", "transmit\r", 0},
                    RuleCase{"TransmitBeforePause", "transmit pause\n", "pause\r", 0},
                    RuleCase{"WaitforBeforePause", "pausewaitfor\n", "", 0},
                    RuleCase{"LeadingBlanksAndTabs", " \t \ttransmit ATZ\n", "ATZ\r", 0},
                    RuleCase{"ThirdWordIgnored", "transmit ATZ ATH\n", "ATZ\r", 0},
                    RuleCase{"CommentAndBlankLines", "; my modem\n\ntransmit A\n", "A\r", 0},
                    RuleCase{"WaitforAloneEndsAtOnce", "waitfor\ntransmit A\n", "A\r", 0},
                    RuleCase{"EmptyFile", "", "", 0},
                    RuleCase{"NoFinalNewline", "transmit A\ntransmit B", "A\rB\r", 0},
                    RuleCase{"PauseWithArgumentIsOneSecond", "pause 5\n", "", 1},
                    RuleCase{"LongLineInPiecesOf79", k79 + " transmit ABCDEFGHIJK\n",
                             "ABCDEFGHIJK\r", 0},
                    RuleCase{"TransmitArgumentCutTo68", "transmit " + std::string(69, 'A') + "\n",
                             std::string(68, 'A') + "\r", 0},
                    RuleCase{"LongFirstWordDoesNotSpill", "transmitxxxxxxxx ATZ\n", "ATZ\r", 0},
                    RuleCase{"PauseBetweenSends", "transmit A\npause\ntransmit B\n", "A\rB\r", 1}),
    [](const testing::TestParamInfo<RuleCase>& info) { return info.param.name; });

TEST_F(DialScript, MissingFileDoesNothing) {
  const std::string page = p.row_text(1);
  auto_dial();
  EXPECT_EQ(p.sent(), "");
  EXPECT_TRUE(waits_since_start().empty());
  EXPECT_EQ(p.row_text(1), page);
}

// Each Auto Dial opens the file afresh and closes it again: DOS has no more
// than a few handles, and a run that kept one would leave later runs none.
TEST_F(DialScript, EveryAutoDialRunsTheScript) {
  dir.write("dial.cmd", "transmit A\n");
  std::string expected;
  for (int run = 0; run < 12; ++run) {
    auto_dial();
    expected += "A\r";
  }
  EXPECT_EQ(p.sent(), expected);
}

TEST_F(DialScript, WorkedExampleAgainstAnsweringModem) {
  dir.copy_fixture("worked_example.cmd", "dial.cmd");
  std::string command_line;
  p.line().set_responder([&](std::uint8_t byte) {
    if (byte != '\r') {
      command_line += static_cast<char>(byte);
      return;
    }
    if (command_line == "ATZ") p.line().inject("\r\nOK\r\n");
    if (command_line.starts_with("ATD")) p.line().inject("\r\nCONNECT 2400\r\n");
    command_line.clear();
  });
  auto_dial();

  ASSERT_EQ(p.sent(), "ATZ\rATDT5550100\r\r\n");
  std::vector<std::uint64_t> expected(16, kByteWaitUs);
  expected.push_back(kPauseUs);
  expected.insert(expected.end(), 2, kByteWaitUs);
  EXPECT_EQ(waits_since_start(), expected);

  const auto log = p.line().sent_log();
  for (std::size_t i = 1; i < log.size(); ++i) {
    const std::uint64_t gap = log[i].at_us - log[i - 1].at_us;
    EXPECT_EQ(gap, i == 16 ? kByteWaitUs + kPauseUs : kByteWaitUs) << "byte " << i;
  }
}

TEST_F(DialScript, WaitIsSatisfiedByItsTextInsideALongerReply) {
  dir.write("dial.cmd", "waitfor CONNECT\ntransmit X\n");
  auto_dial();
  p.host("\r\nCONNECT 2400\r\n");
  EXPECT_EQ(p.sent(), "X\r");
}

TEST_F(DialScript, WaitHoldsTheScriptUntilTextArrivingInPiecesIsComplete) {
  dir.write("dial.cmd", "waitfor CONNECT\ntransmit X\nwaitfor NEVER\n");
  auto_dial();
  p.host("RING\r\nCONN");
  EXPECT_EQ(p.sent(), "");

  // The echo: CR starts a new row and clears it, LF is not shown.
  const int ring_row = row_containing("RING");
  ASSERT_GT(ring_row, 0);
  EXPECT_EQ(p.row_text(ring_row + 1), support::padded("CONN"));

  p.host("ECT\r\n");
  EXPECT_EQ(p.sent(), "X\r");
  // With nothing more come in, nothing more is shown.
  EXPECT_EQ(p.cursor(), std::make_pair(1, ring_row + 2));
  p.key(key::kEsc);
}

// Over a page the host drew (the ANSI driver puts its cursor back home), the
// echo's CR clears the row it moves on to and no other.
TEST(DialScriptEcho, CarriageReturnClearsTheRowItMovesTo) {
  fixtures::TempCurrentDir dir;
  dir.write("dial.cmd", "waitfor CONNECT\n");
  support::ProgramOptions options;
  options.ansi = true;
  Program p(options);
  p.start();
  std::string page;
  for (int row = 1; row <= 22; ++row)
    page += "page row " + std::to_string(row) + (row < 22 ? "\r\n" : "");
  p.host(page + "\x1b[1;1H");
  p.keys({key::kF10, key::kEnter});
  p.host("RING\r");

  int ring_row = 0;
  for (int row = 1; row <= 21 && ring_row == 0; ++row)
    if (p.row_text(row).find("RING") != std::string::npos) ring_row = row;
  ASSERT_GT(ring_row, 0);
  ASSERT_LT(ring_row, 21);
  EXPECT_EQ(p.row_text(ring_row + 1), support::padded(""));
  EXPECT_EQ(p.row_text(ring_row + 2), support::padded("page row " + std::to_string(ring_row + 2)));
  EXPECT_EQ(p.cursor(), std::make_pair(1, ring_row + 1));
  p.key(key::kEsc);
}

struct WaitingCase {
  const char* name;
  std::string waiting;  // in the receive ring before the script starts
  std::string script;
  std::string sent;
};

void PrintTo(const WaitingCase& c, std::ostream* os) { *os << c.name; }

class DialScriptRing : public DialScript, public testing::WithParamInterface<WaitingCase> {};

TEST_P(DialScriptRing, WaitCountsOnlyBytesTakenSinceItsLineBegan) {
  const WaitingCase& c = GetParam();
  dir.write("dial.cmd", c.script);
  auto_dial_with_waiting(c.waiting);
  EXPECT_EQ(p.sent(), c.sent);
}

const std::string kAthenB = "transmit A\nwaitfor OK\ntransmit B\n";
const std::string kWaitOkThenB = "waitfor OK\ntransmit B\n";

INSTANTIATE_TEST_SUITE_P(
    Waiting, DialScriptRing,
    testing::Values(
        // After a line the runner takes one waiting byte, which no wait sees.
        WaitingCase{"ArrivedBeforeTheLineCounts", "xOK", kAthenB, "A\rB\r"},
        WaitingCase{"RunnersByteNeverCounts", "OK", kAthenB, "A\r"},
        WaitingCase{"RunnerTakesOneLineFeed", "\nOK", kAthenB, "A\rB\r"},
        WaitingCase{"EmptyWaitTakesNothing", "QQ", "waitfor\nwaitfor Q\ntransmit B\n", "B\r"},
        WaitingCase{"NulDoesNotHideWhatFollows", std::string("A\0OK", 4), kWaitOkThenB, "B\r"},
        WaitingCase{"MatchAcrossAFullBuffer", std::string(998, 'z') + "OK", kWaitOkThenB, "B\r"},
        WaitingCase{"MatchBeforeTheBufferFilled", "OK" + std::string(1998, 'z'), kWaitOkThenB,
                    "B\r"},
        WaitingCase{"MatchAfterManyFills", std::string(2500, 'z') + "OK", kWaitOkThenB, "B\r"},
        WaitingCase{"NoMatchInManyFills", std::string(2500, 'z'), kWaitOkThenB, ""}),
    [](const testing::TestParamInfo<WaitingCase>& info) { return info.param.name; });

TEST_F(DialScript, EscEndsAWaitAndTheRestOfTheScript) {
  dir.write("dial.cmd", "waitfor NEVER\ntransmit A\n");
  std::vector<std::string> page;
  for (int row = 1; row <= 22; ++row) page.push_back(p.row_text(row));
  auto_dial();

  p.key(key::for_char('x'));  // other keys leave the wait alone
  p.host("NEVE");
  EXPECT_EQ(p.sent(), "");
  p.key(key::kEsc);
  for (int row = 1; row <= 22; ++row) EXPECT_EQ(p.row_text(row), page[row - 1]) << row;
  EXPECT_EQ(input_line(), "x");  // and the main loop has the other key
  p.host("R");
  EXPECT_EQ(p.sent(), "");

  // The next Auto Dial runs the script from its first line again.
  auto_dial();
  EXPECT_EQ(p.sent(), "");
  p.host("NEVER");
  EXPECT_EQ(p.sent(), "A\r");
}

// Esc ends a line that holds the script up, and the rest of the script with
// it, within 100 ms of reaching the keyboard (a wait, which takes no time of
// its own, ends at once: EscEndsAWaitAndTheRestOfTheScript).
struct EscCase {
  const char* name;
  std::string script;
  std::uint64_t esc_at_us;
  std::string sent_before_esc;  // what is sent by then at 40 ms a byte
};

void PrintTo(const EscCase& c, std::ostream* os) { *os << c.name; }

class DialScriptEsc : public DialScript, public testing::WithParamInterface<EscCase> {};

TEST_P(DialScriptEsc, EscEndsTheLineAtOnceAndTheScriptWithIt) {
  const EscCase& c = GetParam();
  dir.write("dial.cmd", c.script + "transmit LAST\n");
  const std::uint64_t start_us = p.clock().now_us();
  key_after(c.esc_at_us, key::kEsc);
  auto_dial();

  const std::uint64_t ended_us = p.clock().now_us() - start_us;
  EXPECT_GE(ended_us, c.esc_at_us);
  EXPECT_LE(ended_us, c.esc_at_us + 100'000);
  // At most the byte on its way when Esc came, and nothing of the lines after.
  EXPECT_TRUE(p.sent().starts_with(c.sent_before_esc)) << p.sent();
  EXPECT_LE(p.sent().size(), c.sent_before_esc.size() + 1) << p.sent();
  EXPECT_EQ(p.sent().find("LAST"), std::string::npos);
  EXPECT_EQ(input_line(), "");  // the Esc was the script's
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DialScriptEsc,
    testing::Values(EscCase{"Pause", "pause\npause\npause\n", 1'230'000, ""},
                    EscCase{"Transmit", "transmit " + std::string(60, 'T') + "\n", 500'000,
                            std::string(13, 'T')}),
    [](const testing::TestParamInfo<EscCase>& info) { return info.param.name; });

// Keys other than Esc typed while a line holds the script up are the main
// loop's once the script ends, in the order typed; Esc among them is the
// script's and the keys after it stay where they are.
TEST_F(DialScript, KeysTypedDuringAPauseOrATransmitWaitForTheMainLoop) {
  dir.write("dial.cmd", "transmit ATZ\npause\ntransmit ATDT\n");
  key_after(60'000, key::for_char('a'));   // during the transmit
  key_after(500'000, key::for_char('b'));  // during the pause
  key_after(1'210'000, key::for_char('c'));
  auto_dial();
  EXPECT_EQ(p.sent(), "ATZ\rATDT\r");
  EXPECT_EQ(input_line(), "abc");
  p.key(key::kEnter);
  EXPECT_EQ(p.sent(), "ATZ\rATDT\rabc\r");
}

TEST_F(DialScript, KeysTypedDuringAWaitWaitForTheMainLoopWhileTheWaitSleeps) {
  dir.write("dial.cmd", "waitfor CONNECT\ntransmit X\n");
  auto_dial();
  // Each of these returns only once the program sleeps: a wait that spun
  // on the keys it leaves for the main loop would never let it.
  p.type("ab");
  p.host("CONN");
  p.type("cd");
  EXPECT_EQ(p.sent(), "");
  EXPECT_EQ(input_line(), "");
  p.host("ECT");
  EXPECT_EQ(p.sent(), "X\r");
  EXPECT_EQ(input_line(), "abcd");
}

TEST_F(DialScript, KeysTypedAfterEscStayBehindTheKeysTypedBeforeIt) {
  dir.write("dial.cmd", "waitfor NEVER\ntransmit A\n");
  auto_dial();
  p.keys(
      {key::for_char('a'), key::for_char('b'), key::kEsc, key::for_char('c'), key::for_char('d')});
  EXPECT_EQ(p.sent(), "");
  EXPECT_EQ(input_line(), "abcd");
}

}  // namespace
