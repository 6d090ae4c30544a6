// The status bar on row 25, cell by cell.
#include <gtest/gtest.h>

#include <string>

#include "dos/conio.h"
#include "main/state.h"
#include "menu/status_bar.h"
#include "screen/window.h"
#include "support/rig.h"

namespace {

using support::Rig;

// The high nibble is the background and the low nibble the foreground, so 0x24 is red (4) on green
// (2).
constexpr std::uint8_t kBlue = 0x21, kRed = 0x24, kWhite = 0x2F;

// A row's colours, a letter a cell: b blue on green, r red on green, w white
// on green, ? anything else.
std::string colours_of_row(const Rig& cpu, int row) {
  // Columns count from 1 and the string from 0, so a difference at index 3 is column 4, the first
  // cell of the Map caption.
  std::string colours;
  for (int column = 1; column <= 80; ++column) {
    const std::uint8_t attr = cpu.attr(column, row);
    colours += attr == kBlue ? 'b' : attr == kRed ? 'r' : attr == kWhite ? 'w' : '?';
  }
  return colours;
}

// Both strings must be 80 long, since index i in either stands for column i + 1 and each is
// compared whole. A caption's colour covers its padding too: at level 1 the six red cells in
// columns 11 to 16 are "Mail" and two spaces.
struct BarCase {
  int level;
  int mode;  // 1 terminal, 2 client; anything else shows no mode
  const char* text;
  const char* colours;
};

// Row 25 as it reads, the 80 cells' characters and their colours: the
// current page's caption in red, the mode from column 71.
const BarCase kBars[] = {
    // clang-format off
    {0, 1, "F1 Map F2 Mail  F3 Text    F4 Repeat F9 Scroll F10 Main Menu          TERMINAL  ",
           "bbbrrrrbbbwwwwwwbbbwwwwwwwwbbbwwwwwwwbbbwwwwwwwbbbbwwwwwwwwwwwwwwwwwwwbbbbbbbbww"},
    {0, 2, "F1 Map F2 Mail  F3 Text    F4 Repeat F9 Scroll F10 Main Menu          CLIENT    ",
           "bbbrrrrbbbwwwwwwbbbwwwwwwwwbbbwwwwwwwbbbwwwwwwwbbbbwwwwwwwwwwwwwwwwwwwbbbbbbwwww"},
    {0, 0, "F1 Map F2 Mail  F3 Text    F4 Repeat F9 Scroll F10 Main Menu                    ",
           "bbbrrrrbbbwwwwwwbbbwwwwwwwwbbbwwwwwwwbbbwwwwwwwbbbbwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
    {0, 3, "F1 Map F2 Mail  F3 Text    F4 Repeat F9 Scroll F10 Main Menu                    ",
           "bbbrrrrbbbwwwwwwbbbwwwwwwwwbbbwwwwwwwbbbwwwwwwwbbbbwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
    {1, 1, "F1 Map F2 Mail  F3 Text    F4 Repeat F9 Scroll F10 Main Menu          TERMINAL  ",
           "bbbwwwwbbbrrrrrrbbbwwwwwwwwbbbwwwwwwwbbbwwwwwwwbbbbwwwwwwwwwwwwwwwwwwwbbbbbbbbww"},
    {1, 2, "F1 Map F2 Mail  F3 Text    F4 Repeat F9 Scroll F10 Main Menu          CLIENT    ",
           "bbbwwwwbbbrrrrrrbbbwwwwwwwwbbbwwwwwwwbbbwwwwwwwbbbbwwwwwwwwwwwwwwwwwwwbbbbbbwwww"},
    {1, 0, "F1 Map F2 Mail  F3 Text    F4 Repeat F9 Scroll F10 Main Menu                    ",
           "bbbwwwwbbbrrrrrrbbbwwwwwwwwbbbwwwwwwwbbbwwwwwwwbbbbwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
    {1, 3, "F1 Map F2 Mail  F3 Text    F4 Repeat F9 Scroll F10 Main Menu                    ",
           "bbbwwwwbbbrrrrrrbbbwwwwwwwwbbbwwwwwwwbbbwwwwwwwbbbbwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
    {2, 1, "F1 Map F2 Mail  F3 Text    F4 Repeat F9 Scroll F10 Main Menu          TERMINAL  ",
           "bbbwwwwbbbwwwwwwbbbrrrrrrrrbbbwwwwwwwbbbwwwwwwwbbbbwwwwwwwwwwwwwwwwwwwbbbbbbbbww"},
    {2, 2, "F1 Map F2 Mail  F3 Text    F4 Repeat F9 Scroll F10 Main Menu          CLIENT    ",
           "bbbwwwwbbbwwwwwwbbbrrrrrrrrbbbwwwwwwwbbbwwwwwwwbbbbwwwwwwwwwwwwwwwwwwwbbbbbbwwww"},
    {2, 0, "F1 Map F2 Mail  F3 Text    F4 Repeat F9 Scroll F10 Main Menu                    ",
           "bbbwwwwbbbwwwwwwbbbrrrrrrrrbbbwwwwwwwbbbwwwwwwwbbbbwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
    {2, 3, "F1 Map F2 Mail  F3 Text    F4 Repeat F9 Scroll F10 Main Menu                    ",
           "bbbwwwwbbbwwwwwwbbbrrrrrrrrbbbwwwwwwwbbbwwwwwwwbbbbwwwwwwwwwwwwwwwwwwwwwwwwwwwww"},
    // clang-format on
};

// Each case starts on a fresh rig filled with a pattern, so a cell the bar fails to draw still
// holds the pattern and shows up in the text or the colours.
TEST(StatusBar, ShowsKeysCurrentPageAndModeCellByCell) {
  for (const BarCase& c : kBars) {
    SCOPED_TRACE("level " + std::to_string(c.level) + " mode " + std::to_string(c.mode));
    Rig cpu;
    cpu.fill_pattern();
    // status_bar takes no arguments: these globals choose the red caption and the mode text, so
    // they must be set before it runs.
    program::level = static_cast<std::int8_t>(c.level);
    program::mode = static_cast<std::int16_t>(c.mode);
    cpu.run([] { program::status_bar(); });
    EXPECT_EQ(cpu.row_text(25), c.text);
    EXPECT_EQ(colours_of_row(cpu, 25), c.colours);
    for (int column = 1; column <= 80; ++column) {
      // ASSERT leaves the whole test at the first changed cell, remaining cases included, while
      // the two EXPECT checks above let the loop go on.
      ASSERT_EQ(cpu.cell(column, 24), Rig::pattern(column, 24)) << "row 24 touched";
    }
  }
}

// The page window is selected first, so a Q on row 25 in blue on green shows that status_bar
// switched both window and colours.
TEST(StatusBar, LeavesItsRowActiveInBlueOnGreen) {
  Rig cpu;
  // Mode 0 shows no mode, so the cursor is expected to rest where that text would begin, at column
  // 71.
  program::mode = 0;
  cpu.run([] {
    program::set_active_window(2);
    program::status_bar();
    pc::cputs("Q");
  });
  EXPECT_EQ(cpu.cell(71, 25), (pc::Cell{'Q', kBlue}));
}

}  // namespace
