// Host lines in client mode: what process_string shows on the page and keeps
// in the scrollback store.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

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

// One host line case: what the host sends in client mode (or in terminal
// mode), and what the store and the page then hold. What a case does not
// name it does not check.
struct HostLineCase {
  HostLineCase(const char* case_name, std::vector<std::string> pieces)
      : name(case_name), host(std::move(pieces)) {}
  // The store holds rows rows, the first of them reading first_rows.
  HostLineCase& stores(int rows, std::vector<std::string> first_rows) {
    stored = rows;
    store = std::move(first_rows);
    return *this;
  }
  // The page's rows from row 1.
  HostLineCase& shows(std::vector<std::string> rows) {
    page = std::move(rows);
    return *this;
  }
  HostLineCase& cursor_at(int column, int row) {
    cursor = std::make_pair(column, row);
    return *this;
  }
  HostLineCase& in_terminal_mode() {
    client = false;
    return *this;
  }
  // The console's ANSI driver is loaded, and the host draws this in terminal
  // mode before the program goes to client mode.
  HostLineCase& over_an_ansi_page(std::string drawn) {
    ansi = true;
    before_client = std::move(drawn);
    return *this;
  }

  const char* name;
  std::vector<std::string> host;  // sent a piece at a time
  std::optional<int> stored;
  std::vector<std::string> store;  // each row padded to 80
  std::vector<std::string> page;   // each row padded to 80
  std::optional<std::pair<int, int>> cursor;
  bool client = true;
  bool ansi = false;
  std::string before_client;
};

void PrintTo(const HostLineCase& c, std::ostream* os) { *os << c.name; }

// 512 lines of 80 letters, a batch at a time, then "short".
std::vector<std::string> long_lines_then_a_short_one() {
  std::vector<std::string> pieces;
  const std::string long_line = letters(80) + "\r";
  std::string batch;
  for (int n = 0; n < program::kRedisplayRows; ++n) {
    batch += long_line;
    if (batch.size() > 1000) {
      pieces.push_back(batch);
      batch.clear();
    }
  }
  pieces.push_back(batch + "short\r");
  return pieces;
}

class HostLines : public testing::TestWithParam<HostLineCase> {};

TEST_P(HostLines, AreShownAndStoredAsTheyShould) {
  const HostLineCase& c = GetParam();
  support::ProgramOptions options;
  options.ansi = c.ansi;
  Program p(options);
  p.start();
  if (!c.before_client.empty()) p.host(c.before_client);
  if (c.client) client_mode(p);
  for (const std::string& piece : c.host) p.host(piece);

  if (c.stored) {
    ASSERT_EQ(program::redisplayptr, *c.stored);
  }
  for (std::size_t row = 0; row < c.store.size(); ++row) {
    EXPECT_EQ(store_row(static_cast<int>(row)), padded(c.store[row])) << "store row " << row;
  }
  for (std::size_t row = 0; row < c.page.size(); ++row) {
    EXPECT_EQ(p.row_text(static_cast<int>(row) + 1), padded(c.page[row])) << "page row " << row + 1;
  }
  if (c.cursor) {
    EXPECT_EQ(p.cursor(), *c.cursor);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostLines,
    testing::Values(
        HostLineCase("DigitLedLinesLoseTheirFirstTwoCharacters", {"12345\r7\r9x\r0 abc\ra1\r"})
            .stores(3, {"345", "abc", "a1"})
            .shows({"345", "abc", "a1"})
            .cursor_at(1, 4),
        HostLineCase("LineFeedInsideALineIsDroppedAndDoesNotEndIt", {"ab\ncd\r\n"})
            .stores(1, {"abcd"})
            .shows({"abcd"}),
        // Each byte is the cell's character as sent, on the page and in the
        // store.
        HostLineCase("BytesAboveSevenBitPassThroughUnchanged", {"\xB0\xDB\xFFz\r"})
            .stores(1, {"\xB0\xDB\xFFz"})
            .shows({"\xB0\xDB\xFFz"}),
        // Once the 512 rows have wrapped, a short line takes a row a long one
        // held: the rest of that row must be blank, not the old line's tail.
        HostLineCase("AShortLineOverALongOneLeavesNoTailInTheStore", long_lines_then_a_short_one())
            .stores(1, {"short", letters(80)}),
        // The host's backspaces move the cursor back over the row; what lies
        // past the line's end is cleared.
        HostLineCase("BackspacesLeaveOnlyWhatCameBeforeThem", {"abcdef\b\b\b\r"})
            .shows({"abc"})
            .cursor_at(1, 2),
        // An empty line adds nothing to the page or the store; in particular
        // not the line before it a second time.
        HostLineCase("AnEmptyLineAddsNothing", {"abc\r\r\nEND\r"})
            .stores(2, {"abc", "END"})
            .shows({"abc", "END"})
            .cursor_at(1, 3),
        // Over a page the host drew with the ANSI driver, a line clears its
        // own row and the row it moves on to, and no more.
        HostLineCase("ClearsTheRowItEndsOnAndTheNext", {"new\r"})
            .over_an_ansi_page("first old row\r\nsecond old row\r\nthird old row\x1b[1;1H")
            .shows({"new", "", "third old row"})
            .cursor_at(1, 2),
        HostLineCase("TerminalModeKeepsNothing", {"hello\r"}).in_terminal_mode().stores(0, {""})),
    [](const testing::TestParamInfo<HostLineCase>& info) { return std::string(info.param.name); });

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

}  // namespace
