// The console's window, cursor, colour and teletype rules, on bare video
// memory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/console.h"
#include "pc/video_memory.h"

namespace pc {
namespace {

// Gives each test its own video memory with a console drawing on it, with no machine or program
// running. A test drives the console, then reads cells straight from video memory or takes a
// snapshot for the cursor and bells. Two coordinate systems meet here: console calls and the
// helpers below count from 1, while video.cell, set_cell and fill count from 0, so cell(10, 4) is
// screen column 11, row 5. After a window call, gotoxy, wherex and wherey count from the window's
// corner instead of the screen's.
class ConsoleTest : public ::testing::Test {
 protected:
  // Every cell a '.', so any cell written or blanked shows.
  void fill_screen_with_dots() {
    // The corners are inclusive, hence the - 1. The attribute 0x07 matches the colour a new
    // console starts with, so a test that cares about colour has to set another one first.
    video.fill(0, 0, VideoMemory::kColumns - 1, VideoMemory::kRows - 1, Cell{'.', 0x07});
  }
  // 1-based screen coordinates.
  std::string text(int left, int right, int row) const {
    // Both ends are included: text(11, 20, 5) reads cells 10 to 19 of row index 4 and gives ten
    // characters. Attributes are dropped, so colour checks go through video.cell.
    std::string s;
    for (int column = left; column <= right; ++column)
      s += static_cast<char>(video.cell(column - 1, row - 1).ch);
    return s;
  }
  std::string row_text(int row) const { return text(1, VideoMemory::kColumns, row); }
  // Reads the cursor position as video memory holds it, in whole-screen coordinates. Comparing it
  // with wherex and wherey shows whether the console adds the window's offset and passes each move
  // on.
  std::pair<int, int> hardware_cursor() {
    VideoMemory::Snapshot snapshot;
    video.take_changes(snapshot);
    return {snapshot.cursor_column + 1, snapshot.cursor_row + 1};
  }

  // Members are initialised in declaration order, so video must stay above console, which is built
  // from it.
  VideoMemory video;
  Console console{video};
};

// No window call is made first. Since gotoxy ignores positions outside the window, reaching (80,
// 25) proves that the initial window covers the whole screen.
TEST_F(ConsoleTest, StartsOnTheWholeScreenAtTheTopLeftInLightGrey) {
  EXPECT_EQ(console.wherex(), 1);
  EXPECT_EQ(console.wherey(), 1);
  EXPECT_EQ(console.attribute(), 0x07);
  console.gotoxy(80, 25);
  EXPECT_EQ(hardware_cursor(), std::make_pair(80, 25));
}

// Teletype cases in a 10 x 4 window at screen columns 11-20, rows 5-8.
struct TeletypeCase {
  // Becomes the suffix of the test's name, so it must be unique among the cases and hold just
  // letters and digits.
  const char* name;
  int x, y;  // start, window coordinates
  const char* text;
  // Must hold exactly four strings, because the test indexes rows 0 to 3 without checking the
  // size.
  std::vector<std::string> window_rows;  // after, 10 characters each
  // Window coordinates again; the test adds the window's offset to get the screen position.
  int end_x, end_y;
  int bells;
};

// googletest finds this by argument-dependent lookup, so it must stay in the namespace of
// TeletypeCase. Failure messages then show the case name instead of the raw bytes of the struct.
void PrintTo(const TeletypeCase& c, std::ostream* os) { *os << c.name; }

class TeletypeTest : public ConsoleTest, public ::testing::WithParamInterface<TeletypeCase> {};

// Runs one case on a fresh fixture, so no cursor, colour or bell count carries over. The letters A
// to D tag the window rows: after one scroll the top row starts with B, which tells a scroll from
// an overwrite.
TEST_P(TeletypeTest, WritesMovesAndScrollsWithinTheWindow) {
  const TeletypeCase& c = GetParam();
  fill_screen_with_dots();
  video.set_cell(10, 4, Cell{'A', 0x07});  // window rows start with A..D
  video.set_cell(10, 5, Cell{'B', 0x07});
  video.set_cell(10, 6, Cell{'C', 0x07});
  video.set_cell(10, 7, Cell{'D', 0x07});
  // The window has to come before gotoxy: it moves the cursor to its own top left, and gotoxy then
  // counts from that corner.
  console.window(11, 5, 20, 8);
  console.gotoxy(c.x, c.y);
  console.cputs(c.text);

  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(text(11, 20, 5 + row), c.window_rows[row]) << "window row " << row + 1;
  }
  EXPECT_EQ(console.wherex(), c.end_x);
  EXPECT_EQ(console.wherey(), c.end_y);
  // Window position (1, 1) is screen position (11, 5), hence the offsets 10 and 4. An end at (4,
  // 1) must put the hardware cursor at (14, 5).
  EXPECT_EQ(hardware_cursor(), std::make_pair(10 + c.end_x, 4 + c.end_y));
  VideoMemory::Snapshot snapshot;
  video.take_changes(snapshot);
  // hardware_cursor has already taken one snapshot by now, so this check relies on bells being a
  // running total that taking a snapshot does not reset.
  EXPECT_EQ(snapshot.bells, static_cast<std::uint64_t>(c.bells));
  // Nothing outside the window moves.
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (column >= 11 && column <= 20 && row >= 5 && row <= 8) continue;
      // Compares the attribute as well as the character. ASSERT stops at the first difference,
      // where EXPECT could report up to 1960 cells.
      ASSERT_EQ(video.cell(column - 1, row - 1), (Cell{'.', 0x07})) << column << "," << row;
    }
  }
}

// The wrap happens as soon as the last column is filled, not when the next character arrives.
// Starting at column 9, "xyz" puts x and y in columns 9 and 10, the cursor goes to (1, 2), z lands
// there and the end is (2, 2). On the bottom row the same wrap scrolls: Z at (10, 4) ends up in
// row 3, and the new row 4 holds spaces, not dots.
INSTANTIATE_TEST_SUITE_P(
    Cases, TeletypeTest,
    ::testing::Values(TeletypeCase{"TextAdvances",
                                   2,
                                   1,
                                   "xy",
                                   {"Axy.......", "B.........", "C.........", "D........."},
                                   4,
                                   1,
                                   0},
                      TeletypeCase{"TabIsACell",
                                   2,
                                   1,
                                   "\t",
                                   {"A\t........", "B.........", "C.........", "D........."},
                                   3,
                                   1,
                                   0},
                      TeletypeCase{"BellWritesNothing",
                                   3,
                                   2,
                                   "\a\a",
                                   {"A.........", "B.........", "C.........", "D........."},
                                   3,
                                   2,
                                   2},
                      TeletypeCase{"BackspaceMovesLeftErasingNothing",
                                   4,
                                   1,
                                   "\b",
                                   {"A.........", "B.........", "C.........", "D........."},
                                   3,
                                   1,
                                   0},
                      TeletypeCase{"BackspaceFromTheSecondColumnReachesTheFirst",
                                   2,
                                   3,
                                   "\bx",
                                   {"A.........", "B.........", "x.........", "D........."},
                                   2,
                                   3,
                                   0},
                      TeletypeCase{"BackspaceStopsAtTheLeftEdge",
                                   1,
                                   2,
                                   "\b\bx",
                                   {"A.........", "x.........", "C.........", "D........."},
                                   2,
                                   2,
                                   0},
                      TeletypeCase{"LineFeedKeepsTheColumn",
                                   4,
                                   1,
                                   "\nx",
                                   {"A.........", "B..x......", "C.........", "D........."},
                                   5,
                                   2,
                                   0},
                      TeletypeCase{"CarriageReturnGoesToColumnOne",
                                   6,
                                   3,
                                   "\rx",
                                   {"A.........", "B.........", "x.........", "D........."},
                                   2,
                                   3,
                                   0},
                      TeletypeCase{"PastTheRightEdgeToTheNextRow",
                                   9,
                                   1,
                                   "xyz",
                                   {"A.......xy", "z.........", "C.........", "D........."},
                                   2,
                                   2,
                                   0},
                      TeletypeCase{"FillingTheLastColumnMovesToTheNextRow",
                                   1,
                                   2,
                                   "0123456789",
                                   {"A.........", "0123456789", "C.........", "D........."},
                                   1,
                                   3,
                                   0},
                      TeletypeCase{"LastCellOfTheBottomRowScrolls",
                                   10,
                                   4,
                                   "Z",
                                   {"B.........", "C.........", "D........Z", "          "},
                                   1,
                                   4,
                                   0},
                      TeletypeCase{"LineFeedOnTheBottomRowScrolls",
                                   4,
                                   4,
                                   "\nx",
                                   {"B.........", "C.........", "D.........", "   x      "},
                                   5,
                                   4,
                                   0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsoleTest, EightyOneCharactersFillOneRowAndStartTheNext) {
  fill_screen_with_dots();
  // The eightieth a already moves the cursor to row 2, so b must land in column 1 without a second
  // row advance. The temporary string lives until cputs returns, which keeps the pointer valid.
  console.cputs(std::string(80, 'a').append("b").c_str());
  EXPECT_EQ(row_text(1), std::string(80, 'a'));
  EXPECT_EQ(row_text(2), "b" + std::string(79, '.'));
  EXPECT_EQ(console.wherex(), 2);
  EXPECT_EQ(console.wherey(), 2);
}

TEST_F(ConsoleTest, EightyCharactersOnTheBottomRowScrollTheScreen) {
  fill_screen_with_dots();
  console.gotoxy(1, 25);
  console.cputs(std::string(80, 'z').c_str());
  // The eightieth z fills the last cell of the screen and scrolls at once, so the text is found
  // one row up and row 25 is blank.
  EXPECT_EQ(row_text(24), std::string(80, 'z'));
  EXPECT_EQ(row_text(25), std::string(80, ' '));
  EXPECT_EQ(console.wherex(), 1);
  EXPECT_EQ(console.wherey(), 25);
}

// The CR returns to column 1 and the LF scrolls the 22-row window by one: "bottom" goes from row
// 22 to row 21, and row 1 takes the dots that were in row 2.
TEST_F(ConsoleTest, CrLfOnTheLastRowScrollsOnlyTheWindow) {
  fill_screen_with_dots();
  console.textattr(0x70);
  console.window(1, 1, 80, 22);
  console.cputs("top");
  console.gotoxy(1, 22);
  console.cputs("bottom\r\n");
  EXPECT_EQ(row_text(1).substr(0, 3), "...");  // "top" scrolled away
  EXPECT_EQ(row_text(21).substr(0, 7), "bottom.");
  EXPECT_EQ(row_text(22), std::string(80, ' '));
  EXPECT_EQ(video.cell(0, 21).attr, 0x70);  // the new row in the current colours
  for (int row = 23; row <= 25; ++row) EXPECT_EQ(row_text(row), std::string(80, '.'));
  EXPECT_EQ(console.wherex(), 1);
  EXPECT_EQ(console.wherey(), 22);
}

// Each bad rectangle breaks one rule: left below 1, top below 1, right past 80, bottom past 25,
// left beyond right, top beyond bottom. A refused call must change neither the window nor the
// cursor.
TEST_F(ConsoleTest, WindowPutsTheCursorAtItsTopLeftAndRefusesBadRectangles) {
  console.window(11, 5, 20, 8);
  EXPECT_EQ(hardware_cursor(), std::make_pair(11, 5));
  // Moves the cursor off the corner, so that a wrongly accepted window, which would send it back
  // to (1, 1), shows.
  console.gotoxy(3, 2);
  const int bad[][4] = {{0, 1, 80, 25}, {1, 0, 80, 25},  {1, 1, 81, 25},
                        {1, 1, 80, 26}, {20, 1, 19, 25}, {1, 9, 80, 8}};
  for (const auto& r : bad) {
    console.window(r[0], r[1], r[2], r[3]);
    EXPECT_EQ(console.wherex(), 3) << r[0] << "," << r[1] << "," << r[2] << "," << r[3];
    EXPECT_EQ(console.wherey(), 2);
  }
  // Still the old window: its 10 columns, and no more.
  console.gotoxy(10, 4);
  EXPECT_EQ(hardware_cursor(), std::make_pair(20, 8));
  // Column 11 is on the screen but outside the ten-column window, so the move is dropped and the
  // cursor stays in column 10.
  console.gotoxy(11, 4);
  EXPECT_EQ(console.wherex(), 10);
  // One column or one row is a window still.
  console.window(5, 1, 5, 25);
  EXPECT_EQ(hardware_cursor(), std::make_pair(5, 1));
  console.window(1, 3, 80, 3);
  EXPECT_EQ(hardware_cursor(), std::make_pair(1, 3));
}

// Ignored means not clamped: clamping would turn (88, 1) into (80, 1), but the cursor must stay at
// (5, 7).
TEST_F(ConsoleTest, GotoxyOutsideTheWindowIsIgnored) {
  console.gotoxy(5, 7);
  const int outside[][2] = {{88, 1}, {81, 1}, {0, 1}, {1, 0}, {1, 26}, {-1, -1}};
  for (const auto& p : outside) {
    console.gotoxy(p[0], p[1]);
    EXPECT_EQ(console.wherex(), 5) << p[0] << "," << p[1];
    EXPECT_EQ(console.wherey(), 7);
  }
  EXPECT_EQ(hardware_cursor(), std::make_pair(5, 7));
  console.window(1, 23, 80, 24);
  // Row 3 exists on the screen, but this window has two rows, so the cursor stays on row 1, where
  // window put it.
  console.gotoxy(1, 3);
  EXPECT_EQ(console.wherey(), 1);
  console.gotoxy(80, 2);
  EXPECT_EQ(hardware_cursor(), std::make_pair(80, 24));
}

// The low four bits hold the foreground, the next three the background, and the top bit is kept by
// both single-colour setters. From 0x07, background 15 is cut to 7 and gives 0x77; from 0x9E,
// foreground 4 gives 0x94 with the top bit still set.
TEST_F(ConsoleTest, ColoursBuildTheAttributeByte) {
  struct Step {
    void (Console::*set)(int);
    int value;
    std::uint8_t attr;
  };
  // The steps build on each other: each starts from the attribute the one before left, so
  // reordering or removing one changes the later expected values.
  const Step steps[] = {
      {&Console::textbackground, 15, 0x77},  // a background keeps three bits
      {&Console::textcolor, 0, 0x70},
      {&Console::textcolor, 14, 0x7E},
      {&Console::textcolor, 0x1F, 0x7F},  // a foreground keeps four
      {&Console::textbackground, 2, 0x2F},
      {&Console::textattr, 0x9E, 0x9E},     // blink comes in through textattr
      {&Console::textbackground, 1, 0x9E},  // ...and stays
      {&Console::textcolor, 4, 0x94},
  };
  for (const Step& step : steps) {
    (console.*step.set)(step.value);
    EXPECT_EQ(console.attribute(), step.attr) << "value " << step.value;
  }
}

TEST_F(ConsoleTest, ClrscrOnLightGreyBackgroundFillsOnlyTheWindow) {
  fill_screen_with_dots();
  console.window(11, 5, 20, 8);
  // Leaves the corner first, so that the checks below prove clrscr itself homes the cursor.
  console.gotoxy(4, 3);
  console.textcolor(0);
  console.textbackground(15);
  console.clrscr();
  EXPECT_EQ(console.wherex(), 1);
  EXPECT_EQ(console.wherey(), 1);
  EXPECT_EQ(hardware_cursor(), std::make_pair(11, 5));
  // Two opposite corners of the window stand for its whole area; the three cells after them lie
  // just outside its left, right and bottom edges. Background 15 keeps three bits, which with
  // foreground 0 gives 0x70.
  EXPECT_EQ(video.cell(10, 4), (Cell{' ', 0x70}));
  EXPECT_EQ(video.cell(19, 7), (Cell{' ', 0x70}));
  EXPECT_EQ(video.cell(9, 4), (Cell{'.', 0x07}));
  EXPECT_EQ(video.cell(20, 7), (Cell{'.', 0x07}));
  EXPECT_EQ(video.cell(10, 8), (Cell{'.', 0x07}));
}

TEST_F(ConsoleTest, ClreolBlanksToTheWindowsRightEdgeAndKeepsTheCursor) {
  fill_screen_with_dots();
  console.window(11, 5, 20, 8);
  console.textattr(0x30);
  console.gotoxy(7, 2);
  console.clreol();
  // Reads one column beyond each side of the window. Window column 7 is screen column 17, so
  // columns 10 to 16 keep seven dots, 17 to 20 turn blank, and column 21 is untouched.
  EXPECT_EQ(text(10, 21, 6), ".......    .");
  EXPECT_EQ(video.cell(16, 5).attr, 0x30);
  EXPECT_EQ(text(11, 20, 5), "..........");
  EXPECT_EQ(console.wherex(), 7);
  EXPECT_EQ(console.wherey(), 2);
}

// Each cell takes two bytes, character then attribute, so the 2 x 2 rectangle fills all 8 bytes.
// Differing letters and colours per row expose swapped bytes or a wrong row order.
TEST_F(ConsoleTest, GettextAndPuttextCopyCellsRowByRow) {
  console.gotoxy(2, 3);
  console.textattr(0x1E);
  console.cputs("ab");
  console.gotoxy(2, 4);
  console.textattr(0x2F);
  console.cputs("cd");
  std::uint8_t buffer[8] = {};
  ASSERT_EQ(console.gettext(2, 3, 3, 4, buffer), 1);
  const std::uint8_t expected[8] = {'a', 0x1E, 'b', 0x1E, 'c', 0x2F, 'd', 0x2F};
  EXPECT_TRUE(std::equal(buffer, buffer + 8, expected));

  // Writes to another place than the source, up against the last column and row, which also checks
  // that the screen's far corner is accepted.
  ASSERT_EQ(console.puttext(79, 24, 80, 25, buffer), 1);
  EXPECT_EQ(video.cell(78, 23), (Cell{'a', 0x1E}));
  EXPECT_EQ(video.cell(79, 23), (Cell{'b', 0x1E}));
  EXPECT_EQ(video.cell(78, 24), (Cell{'c', 0x2F}));
  EXPECT_EQ(video.cell(79, 24), (Cell{'d', 0x2F}));
}

TEST_F(ConsoleTest, WholeScreenRoundTripsThroughOneTransfer) {
  fill_screen_with_dots();
  console.cputs("first");
  console.gotoxy(80, 25);
  console.putch('z');
  // 80 columns x 25 rows x 2 bytes per cell is 4000 bytes; the transfer functions get a bare
  // pointer, so the caller must size the buffer.
  std::vector<std::uint8_t> saved(4000);
  ASSERT_EQ(console.gettext(1, 1, 80, 25, saved.data()), 1);
  // Clearing in a different colour changes the attribute of the whole screen, so a puttext that
  // restored nothing could not pass.
  console.textattr(0x47);
  console.clrscr();
  ASSERT_EQ(console.puttext(1, 1, 80, 25, saved.data()), 1);
  std::vector<std::uint8_t> again(4000);
  console.gettext(1, 1, 80, 25, again.data());
  EXPECT_EQ(again, saved);
}

// A rectangle partly on the screen is refused whole, not clipped: columns 76 to 81 include five
// visible ones, yet nothing is copied. The call returns 0 instead of 1.
TEST_F(ConsoleTest, RectanglesNotWhollyOnTheScreenAreNotCopied) {
  fill_screen_with_dots();
  const int bad[][4] = {{0, 1, 5, 1},   {1, 0, 5, 1}, {76, 1, 81, 1},
                        {1, 25, 1, 26}, {5, 1, 4, 1}, {1, 5, 1, 4}};
  // The filler works both ways: a gettext that copied would overwrite it, and a puttext that
  // copied would replace dots with it on the screen.
  std::vector<std::uint8_t> buffer(4000, 0xAB);
  for (const auto& r : bad) {
    EXPECT_EQ(console.gettext(r[0], r[1], r[2], r[3], buffer.data()), 0);
    EXPECT_EQ(console.puttext(r[0], r[1], r[2], r[3], buffer.data()), 0);
  }
  EXPECT_EQ(buffer, std::vector<std::uint8_t>(4000, 0xAB));
  for (int row = 1; row <= 25; ++row) EXPECT_EQ(row_text(row), std::string(80, '.'));
}

}  // namespace
}  // namespace pc
