// Host lines in client mode: what process_string shows on the page and keeps
// in the scrollback store.
#include <gtest/gtest.h>

#include <string>

#include "pc/keyboard.h"
#include "screen/buffers.h"
#include "support/program.h"

namespace {

using support::Program;
namespace key = pc::key;

std::string store_row(int row) {
  return std::string(program::redisplaybuf[row], program::kRedisplayColumns);
}

using support::padded;  // a store row is as wide as a screen row

std::string letters(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

void client_mode(Program& p) { p.keys({key::kF10, key::kRight, key::for_char('c'), key::kEnter}); }

struct LineCase {
  int length;
  int rows_stored;
  int next_screen_row;  // where the following line lands
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.length << " characters"; }

class HostLineLength : public testing::TestWithParam<LineCase> {};

TEST_P(HostLineLength, IsShownAndStoredInChunksOfEighty) {
  const LineCase c = GetParam();
  Program p;
  p.start();
  client_mode(p);
  const std::string line = letters(c.length);
  p.host(line + "\r" + "END\r");

  ASSERT_EQ(program::redisplayptr, c.rows_stored + 1);
  for (int row = 0; row < c.rows_stored; ++row)
    EXPECT_EQ(store_row(row), padded(line.substr(row * 80, 80))) << "store row " << row;
  EXPECT_EQ(store_row(c.rows_stored), padded("END"));

  if (c.length > 0) {
    EXPECT_EQ(p.row_text(1), padded(line.substr(0, 80)));
  }
  EXPECT_EQ(p.row_text(c.next_screen_row), padded("END"));
  EXPECT_EQ(p.cursor(), std::make_pair(1, c.next_screen_row + 1));
}

// A chunk ending in column 80 has already wrapped, so its CR LF leaves an
// empty row on the page.
INSTANTIATE_TEST_SUITE_P(Lengths, HostLineLength,
                         testing::Values(LineCase{0, 0, 1}, LineCase{1, 1, 2}, LineCase{80, 1, 3},
                                         LineCase{81, 2, 4}, LineCase{200, 3, 6}),
                         [](const testing::TestParamInfo<LineCase>& info) {
                           return "Length" + std::to_string(info.param.length);
                         });

TEST(HostLine, DigitLedLinesLoseTheirFirstTwoCharacters) {
  Program p;
  p.start();
  client_mode(p);
  p.host("12345\r7\r9x\r0 abc\ra1\r");

  ASSERT_EQ(program::redisplayptr, 3);
  EXPECT_EQ(store_row(0), padded("345"));
  EXPECT_EQ(store_row(1), padded("abc"));
  EXPECT_EQ(store_row(2), padded("a1"));
  EXPECT_EQ(p.row_text(1), padded("345"));
  EXPECT_EQ(p.row_text(2), padded("abc"));
  EXPECT_EQ(p.row_text(3), padded("a1"));
  EXPECT_EQ(p.cursor(), std::make_pair(1, 4));
}

TEST(HostLine, LineFeedInsideALineIsDroppedAndDoesNotEndIt) {
  Program p;
  p.start();
  client_mode(p);
  p.host("ab\ncd\r\n");

  ASSERT_EQ(program::redisplayptr, 1);
  EXPECT_EQ(store_row(0), padded("abcd"));
  EXPECT_EQ(p.row_text(1), padded("abcd"));
}

TEST(HostLine, TabMovesTheCursorOnThePageAndIsStoredAsCodeNine) {
  Program p;
  p.start();
  client_mode(p);
  p.host("a\tb\r");

  EXPECT_EQ(store_row(0), padded("a\tb"));
  EXPECT_EQ(p.row_text(1), padded("a      b"));

  // The viewer shows the stored code as a cell of its own.
  p.key(key::kF9);
  EXPECT_EQ(p.cell(2, 22).ch, '\t');
  EXPECT_EQ(p.cell(3, 22).ch, 'b');
}

TEST(HostLine, BytesAboveSevenBitPassThroughUnchanged) {
  Program p;
  p.start();
  client_mode(p);
  p.host("\xB0\xDB\xFFz\r");

  EXPECT_EQ(store_row(0), padded("\xB0\xDB\xFFz"));
  EXPECT_EQ(p.cell(1, 1).ch, 0xB0);
  EXPECT_EQ(p.cell(2, 1).ch, 0xDB);
  EXPECT_EQ(p.cell(3, 1).ch, 0xFF);
  EXPECT_EQ(p.cell(4, 1).ch, 'z');
}

// Once the 512 rows have wrapped, a short line takes a row a long one held:
// the rest of that row must be blank, not the old line's tail.
TEST(HostLine, AShortLineOverALongOneLeavesNoTailInTheStore) {
  Program p;
  p.start();
  client_mode(p);
  const std::string long_line = letters(80) + "\r";
  std::string batch;
  for (int n = 0; n < program::kRedisplayRows; ++n) {
    batch += long_line;
    if (batch.size() > 1000) {
      p.host(batch);
      batch.clear();
    }
  }
  p.host(batch + "short\r");

  ASSERT_EQ(program::redisplayptr, 1);
  EXPECT_EQ(store_row(0), padded("short"));
  EXPECT_EQ(store_row(1), padded(letters(80)));
}

// The host's backspaces move the cursor back over the row; what lies past the
// line's end is cleared.
TEST(HostLine, BackspacesLeaveOnlyWhatCameBeforeThem) {
  Program p;
  p.start();
  client_mode(p);
  p.host("abcdef\b\b\b\r");

  EXPECT_EQ(p.row_text(1), padded("abc"));
  EXPECT_EQ(p.cursor(), std::make_pair(1, 2));
}

// An empty line adds nothing to the page or the store; in particular not the
// line before it a second time.
TEST(HostLine, AnEmptyLineAddsNothing) {
  Program p;
  p.start();
  client_mode(p);
  p.host("abc\r\r\nEND\r");

  ASSERT_EQ(program::redisplayptr, 2);
  EXPECT_EQ(store_row(0), padded("abc"));
  EXPECT_EQ(store_row(1), padded("END"));
  EXPECT_EQ(p.row_text(1), padded("abc"));
  EXPECT_EQ(p.row_text(2), padded("END"));
  EXPECT_EQ(p.cursor(), std::make_pair(1, 3));
}

// Over a page the host drew with the ANSI driver, a line clears its own row
// and the row it moves on to, and no more.
TEST(HostLine, ClearsTheRowItEndsOnAndTheNext) {
  support::ProgramOptions options;
  options.ansi = true;
  Program p(options);
  p.start();
  p.host("first old row\r\nsecond old row\r\nthird old row\x1b[1;1H");
  client_mode(p);
  p.host("new\r");

  EXPECT_EQ(p.row_text(1), padded("new"));
  EXPECT_EQ(p.row_text(2), padded(""));
  EXPECT_EQ(p.row_text(3), padded("third old row"));
  EXPECT_EQ(p.cursor(), std::make_pair(1, 2));
}

TEST(HostLine, TerminalModeKeepsNothing) {
  Program p;
  p.start();
  p.host("hello\r");

  EXPECT_EQ(program::redisplayptr, 0);
  EXPECT_EQ(store_row(0), padded(""));
}

}  // namespace
