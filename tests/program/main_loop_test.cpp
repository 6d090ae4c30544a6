// Whole program: the main loop's keys, the input line and what the host sends.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <utility>

#include "hardware/uart_8250.h"
#include "main/state.h"
#include "pc/keyboard.h"
#include "screen/buffers.h"
#include "serial/async.h"
#include "serial/modem.h"
#include "support/init_string.h"
#include "support/program.h"

namespace {

namespace key = pc::key;
using support::padded;

const std::string kBlankRow(80, ' ');

class MainLoop : public testing::Test {
 protected:
  void SetUp() override {
    p.start();
    p.line().clear_sent();
  }

  std::string input_line() const { return p.row_text(23); }

  support::Program p;
};

// The host writes on the page between the keys: each key leaves the page's
// cursor where the host left it, and the page as it was.
TEST_F(MainLoop, TypedLineIsEditedLocallyAndSentOnEnter) {
  p.host("page");
  p.type("abc");
  p.host(" text");
  p.type("\b\bd");
  EXPECT_EQ(p.sent(), "");
  EXPECT_EQ(input_line(), padded("ad"));
  EXPECT_EQ(p.row_text(1), padded("page text"));
  EXPECT_EQ(p.cursor(), std::make_pair(10, 1)) << "the cursor goes back to the page";

  p.host("!");
  p.type("\r");
  EXPECT_EQ(p.sent(), "ad\r");
  EXPECT_EQ(input_line(), kBlankRow);
  EXPECT_EQ(p.cursor(), std::make_pair(11, 1));
  EXPECT_EQ(p.row_text(1), padded("page text!"));

  // A shorter line after a longer one: nothing of the longer goes with it.
  p.type("x\r");
  EXPECT_EQ(p.sent(), "ad\rx\r");
}

TEST_F(MainLoop, BackspaceOnAnEmptyLineOnlyRingsTheBell) {
  const auto bells = p.bells();
  p.key(key::kBackspace);
  EXPECT_EQ(p.bells(), bells + 1);
  EXPECT_EQ(input_line(), kBlankRow);
  p.type("x\r");
  EXPECT_EQ(p.sent(), "x\r");
}

struct DotCase {
  const char* name;
  const char* typed;
  const char* sent;
  const char* repeated;
};

std::ostream& operator<<(std::ostream& os, const DotCase& c) { return os << c.name; }

class DotRule : public MainLoop, public testing::WithParamInterface<DotCase> {};

TEST_P(DotRule, SendsTheLineAndKeepsAllOfItForF4) {
  p.type(GetParam().typed);
  EXPECT_EQ(p.sent(), GetParam().sent);
  p.line().clear_sent();
  p.key(key::kF4);
  EXPECT_EQ(p.sent(), GetParam().repeated);
}

INSTANTIATE_TEST_SUITE_P(Lines, DotRule,
                         testing::Values(DotCase{"DotAndOne", ".x\r", ".", ".x\r"},
                                         DotCase{"DotAlone", ".\r", ".\r", ".\r"},
                                         DotCase{"DotAndTwo", ".xy\r", ".xy\r", ".xy\r"},
                                         DotCase{"DotSecond", "x.\r", "x.\r", "x.\r"}),
                         [](const testing::TestParamInfo<DotCase>& info) {
                           return info.param.name;
                         });

TEST_F(MainLoop, F4BeforeAnyEnterSendsNothing) {
  const auto screen = p.row_text(23) + p.row_text(1);
  p.key(key::kF4);
  EXPECT_EQ(p.sent(), "");
  EXPECT_EQ(p.row_text(23) + p.row_text(1), screen);
}

TEST_F(MainLoop, F4RepeatsTheLastLineAndLeavesAHalfTypedOne) {
  p.type("ab\r");
  p.type("cd");
  p.line().clear_sent();
  p.key(key::kF4);
  EXPECT_EQ(p.sent(), "ab\r");
  EXPECT_EQ(input_line(), padded("cd"));
  p.type("e\r");
  EXPECT_EQ(p.sent(), "ab\rcde\r");
}

TEST_F(MainLoop, TypedLineStopsAt254CharactersWithTheBell) {
  const std::string full(254, 'x');
  p.type(full);
  const auto bells = p.bells();
  p.type("yz");
  EXPECT_EQ(p.bells(), bells + 2);
  p.type("\r");
  EXPECT_EQ(p.sent(), full + "\r");
}

TEST_F(MainLoop, OtherExtendedKeysDoNothing) {
  p.type("ab");
  std::string before;
  for (int row = 1; row <= 25; ++row) before += p.row_text(row);
  p.keys({key::kF5, key::kF6, key::kF7, key::kF8, key::kF11, key::kUp, key::kDel});
  std::string after;
  for (int row = 1; row <= 25; ++row) after += p.row_text(row);
  EXPECT_EQ(after, before);
  EXPECT_EQ(p.sent(), "");
  p.type("\r");
  EXPECT_EQ(p.sent(), "ab\r");
}

TEST_F(MainLoop, HighBytesPassThroughUnchanged) {
  p.host("\x80\xE9\xFF");
  EXPECT_EQ(p.cell(1, 1).ch, 0x80);
  EXPECT_EQ(p.cell(2, 1).ch, 0xE9);
  EXPECT_EQ(p.cell(3, 1).ch, 0xFF);

  p.keys({key::word(0, 0xFF), key::word(0, 0xE9)});
  EXPECT_EQ(p.cell(1, 23).ch, 0xFF);
  p.type("\r");
  EXPECT_EQ(p.sent(), "\xFF\xE9\r");
}

// Nothing a host sends puts text below the cursor, so the test leaves some
// on row 3 itself, while the program waits, for the CR's clearing to show.
TEST_F(MainLoop, CrEndsTheRowAndClearsTheNextLfIsDropped) {
  const std::string left_over = "left over";
  for (int i = 0; i < static_cast<int>(left_over.size()); ++i) {
    p.video().set_cell(i, 2, pc::Cell{static_cast<std::uint8_t>(left_over[i]), 0x70});
  }
  ASSERT_EQ(p.row_text(3), padded("left over"));

  p.host("abc\r\ndef\r");
  EXPECT_EQ(p.row_text(1), padded("abc"));
  EXPECT_EQ(p.row_text(2), padded("def"));
  EXPECT_EQ(p.row_text(3), kBlankRow);
  EXPECT_EQ(p.cursor(), std::make_pair(1, 3));
}

TEST_F(MainLoop, TerminalModeTabsAndDropsNul) {
  p.host(std::string("a\0b\tc", 5));
  EXPECT_EQ(p.row_text(1), padded("ab     c"));
  EXPECT_EQ(p.cursor(), std::make_pair(9, 1));
}

TEST_F(MainLoop, TypingAndHostOutputKeepTheirOwnCursors) {
  p.type("ab");
  p.host("xyz");
  p.type("c");
  p.host("\r1");
  EXPECT_EQ(input_line(), padded("abc"));
  EXPECT_EQ(p.row_text(1), padded("xyz"));
  EXPECT_EQ(p.row_text(2), padded("1"));
  EXPECT_EQ(p.cursor(), std::make_pair(2, 2));
}

int count_in_store(char c) {
  int n = 0;
  for (const auto& row : program::redisplaybuf) n += static_cast<int>(std::count(row, row + 80, c));
  return n;
}

// The mode is switched through the Mode menu in use; here it is set directly.
TEST_F(MainLoop, ClientModeCollectsLinesWithoutLfOrNul) {
  program::mode = 2;
  p.host(std::string("ab\ncd\0e", 7));
  EXPECT_EQ(p.row_text(1), kBlankRow) << "nothing shows before the CR";
  p.host("\r");
  EXPECT_EQ(p.row_text(1), padded("abcde"));
}

TEST_F(MainLoop, ClientModeHandsOnAFullHostLineWithoutLosingBytes) {
  program::mode = 2;
  p.host(std::string(8000, 'a'));
  p.host(std::string(191, 'a') + "bbb\r");
  EXPECT_EQ(count_in_store('a'), 8191);
  EXPECT_EQ(count_in_store('b'), 3);
  // The full line is 102 rows of 80 and one of 31; the next starts a row.
  EXPECT_EQ(std::string(program::redisplaybuf[102], 80), padded(std::string(31, 'a')));
  EXPECT_EQ(std::string(program::redisplaybuf[103], 80), padded("bbb"));
}

// Nothing in the program sets connected; set here, it brings up a message box
// from the Dialing menu while the port is open.
TEST(MainLoopHeldBack, HostBytesWaitWhileAMessageBoxIsOpenAndFollowInOrder) {
  program::connected = 1;
  support::Program p;
  p.start();
  p.host("one");
  p.keys({key::kF10, key::for_char('a'), key::kEnter});
  const std::string box_row = p.row_text(15);
  ASSERT_EQ(p.text(20, 42, 15), "You are already online!");
  p.host("\r\ntwo");
  EXPECT_EQ(p.row_text(15), box_row);
  EXPECT_EQ(p.text(20, 42, 15), "You are already online!");

  p.type("\r");
  EXPECT_EQ(p.row_text(1).substr(0, 4), "one ");
  EXPECT_EQ(p.row_text(2).substr(0, 4), "two ");
  EXPECT_EQ(p.cursor(), std::make_pair(4, 2));
}

constexpr int kVectorIrq3 = 0x0B;
constexpr int kVectorIrq4 = 0x0C;
constexpr std::uint8_t kIrq3Bit = 0x08;
constexpr std::uint8_t kIrq4Bit = 0x10;

TEST(MainLoopQuit, ClosesThePortAndPutsBackTheVector) {
  support::Program p;
  const auto vector_found = p.machine().get_vector(kVectorIrq3);
  p.start();
  ASSERT_EQ(p.machine().get_vector(kVectorIrq3), &program::AsyncISR);
  p.keys({key::kF10, key::kLeft, key::kLeft, key::kEnter});
  ASSERT_TRUE(p.finished());

  EXPECT_EQ(p.machine().get_vector(kVectorIrq3), vector_found);
  EXPECT_EQ(p.machine().in(pc::Machine::kCom2Base + pc::uart::kIer), 0);
  EXPECT_NE(p.machine().in(pc::Machine::kPicMaskPort)&kIrq3Bit, 0);
  EXPECT_EQ(program::initialized, 0);
}

// Comm Port 3 is the UART at 0x3F8, which this machine lacks: the start-up
// before the manual dial closes the open port and then fails.
TEST(MainLoopQuit, AfterAFailedRestartOnAnotherPortLeavesTheVectorsFound) {
  support::Program p;
  const auto irq3_found = p.machine().get_vector(kVectorIrq3);
  const auto irq4_found = p.machine().get_vector(kVectorIrq4);
  p.start();
  p.keys({key::kF10, key::kRight, key::kRight, key::kEnter, key::kEsc});
  ASSERT_EQ(program::our_port, 2);
  p.keys({key::kF10, key::kLeft, key::kLeft, key::for_char('m'), key::kEnter});
  ASSERT_EQ(p.text(20, 41, 15), "Error initalizing Port");
  p.type("\r");
  ASSERT_EQ(p.text(20, 40, 15), "Modem not initialized");
  p.type("\r");
  EXPECT_EQ(program::initialized, 0);
  EXPECT_EQ(p.machine().in(pc::Machine::kCom2Base + pc::uart::kIer), 0);

  p.keys({key::kF10, key::kLeft, key::kLeft, key::kEnter});
  ASSERT_TRUE(p.finished());
  EXPECT_EQ(p.machine().get_vector(kVectorIrq3), irq3_found);
  EXPECT_EQ(p.machine().get_vector(kVectorIrq4), irq4_found);
  EXPECT_EQ(p.machine().in(pc::Machine::kPicMaskPort) & (kIrq3Bit | kIrq4Bit), kIrq3Bit | kIrq4Bit);
}

// The failed start-up has closed the port opened before: host bytes on it are
// not shown while the program goes on, and stepping Comm Port back to 2 and
// dialling again opens it and shows what the host sends from then on.
TEST(MainLoopFailedRestart, LeavesTheOldPortClosedUntilTheNextManualDialOpensIt) {
  support::Program p;
  const auto irq3_found = p.machine().get_vector(kVectorIrq3);
  p.start();
  p.keys({key::kF10, key::kRight, key::kRight, key::kEnter, key::kEsc});
  // What the host sent while the menu was open goes with the old port.
  p.keys({key::kF10, key::kLeft, key::kLeft});
  p.host("held\r");
  p.keys({key::for_char('m'), key::kEnter});
  ASSERT_EQ(p.text(20, 41, 15), "Error initalizing Port");
  p.type("\r\r");
  ASSERT_EQ(program::initialized, 0);
  EXPECT_EQ(p.screen_text().find("held"), std::string::npos);

  EXPECT_EQ(p.machine().get_vector(kVectorIrq3), irq3_found);
  EXPECT_NE(p.machine().in(pc::Machine::kPicMaskPort)&kIrq3Bit, 0);
  p.host("lost\r");
  EXPECT_EQ(p.screen_text().find("lost"), std::string::npos);

  // Comm Port 3 -> 4 -> 1 -> 2.
  p.keys({key::kF10, key::kRight, key::kRight, key::kEnter, key::kEnter, key::kEnter, key::kEsc});
  ASSERT_EQ(program::our_port, 1);
  p.line().clear_sent();
  p.keys({key::kF10, key::kLeft, key::kLeft, key::for_char('m'), key::kEnter});
  p.type("ATDT1\r");
  EXPECT_EQ(program::initialized, 1);
  EXPECT_EQ(p.sent(), support::kInitString + "ATDT1\r");
  EXPECT_EQ(p.machine().get_vector(kVectorIrq3), &program::AsyncISR);
  p.host("back\r");
  EXPECT_EQ(p.screen_text().find("lost"), std::string::npos);
  EXPECT_NE(p.screen_text().find("back"), std::string::npos);
}

}  // namespace
