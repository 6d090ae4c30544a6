// Window selection, screen and cursor stores, level pages and the tab stop.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "dos/conio.h"
#include "screen/window.h"
#include "support/rig.h"

namespace {

using support::Rig;
using namespace program;

// A copy of the program's window globals, taken inside a run so that it can be checked after later
// calls have changed them.
struct Bounds {
  int xmin, xmax, ymin, ymax;
  unsigned lines;
};

// The unqualified names are the program's globals, reached through the using directive above.
Bounds bounds() { return {xmin, xmax, ymin, ymax, lines}; }

// Clearing the selected window shows its extent and its colours at once: cells inside turn into
// blanks in the window's attribute, cells outside keep the pattern.
TEST(Window, SelectsPageAndInputLineWithTheirColours) {
  struct Case {
    int level;
    int top, bottom;
    std::uint8_t attr;
  };
  for (Case c :
       {Case{0, 1, 22, 0x70}, Case{1, 1, 22, 0x70}, Case{2, 1, 22, 0x70}, Case{3, 23, 24, 0x30}}) {
    SCOPED_TRACE(c.level);
    Rig cpu;
    cpu.fill_pattern();
    Bounds b{};
    std::pair<int, int> cursor;
    cpu.run([&] {
      set_active_window(c.level);
      b = bounds();
      // Moves the cursor off the home position, so that finding it at (1, 1) afterwards shows that
      // clrscr brought it home.
      pc::gotoxy(4, 2);
      pc::clrscr();
      cursor = {pc::wherex(), pc::wherey()};
    });
    EXPECT_EQ(b.xmin, 1);
    EXPECT_EQ(b.xmax, 80);
    EXPECT_EQ(b.ymin, c.top);
    EXPECT_EQ(b.ymax, c.bottom);
    // Both end rows count: 22 - 1 + 1 = 22 lines for a page, 24 - 23 + 1 = 2 for the input line.
    EXPECT_EQ(b.lines, static_cast<unsigned>(c.bottom - c.top + 1));
    EXPECT_EQ(cursor, std::make_pair(1, 1));
    for (int row = 1; row <= 25; ++row) {
      const bool inside = row >= c.top && row <= c.bottom;
      // The step of 79 visits columns 1 and 80 only, the two edges of the window.
      for (int column = 1; column <= 80; column += 79) {
        const pc::Cell want = inside ? pc::Cell{' ', c.attr} : Rig::pattern(column, row);
        EXPECT_EQ(cpu.cell(column, row), want) << column << "," << row;
      }
    }
  }
}

// Valid levels are 0 to 3, so -1 and 4 are the nearest values on either side that must be ignored.
TEST(Window, InvalidLevelChangesNothing) {
  Rig cpu;
  Bounds before{}, after{};
  cpu.run([&] {
    set_active_window(3);
    pc::gotoxy(7, 2);
    before = bounds();
    for (int bad : {-1, 4, 5, 127}) set_active_window(bad);
    after = bounds();
    pc::cputs("x");  // still the input line, its cursor and its colours
  });
  EXPECT_EQ(after.ymin, before.ymin);
  EXPECT_EQ(after.ymax, before.ymax);
  EXPECT_EQ(after.lines, before.lines);
  // Row 2 of a window that starts at row 23 is screen row 23 + 2 - 1 = 24.
  EXPECT_EQ(cpu.cell(7, 24), (pc::Cell{'x', 0x30}));
}

TEST(Window, SavesAndRestoresRectanglesCellByCell) {
  Rig cpu;
  cpu.fill_pattern();
  static wintype w;
  cpu.run([] {
    save_screen(3, 4, 12, 6, w);
    // Clearing the whole screen in another colour wipes out the pattern, so each pattern cell
    // found later must come from the restore, and each cell outside the rectangle must still be
    // 0x4E.
    pc::window(1, 1, 80, 25);
    pc::textattr(0x4E);
    pc::clrscr();
    restore_screen(3, 4, 12, 6, w);
  });
  // Stored character then attribute, row by row.
  EXPECT_EQ(w.buf[0], Rig::pattern(3, 4).ch);
  EXPECT_EQ(w.buf[1], Rig::pattern(3, 4).attr);
  // Columns 3 to 12 make 10 cells of two bytes, so the rectangle's second row starts at byte 20.
  EXPECT_EQ(w.buf[2 * 10], Rig::pattern(3, 5).ch);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool inside = column >= 3 && column <= 12 && row >= 4 && row <= 6;
      const pc::Cell want = inside ? Rig::pattern(column, row) : pc::Cell{' ', 0x4E};
      EXPECT_EQ(cpu.cell(column, row), want) << column << "," << row;
    }
  }
}

// Each level's position is saved while its window is active, and the window is selected again
// before the restore, because the stored numbers mean nothing without it.
TEST(Window, CursorIsKeptRelativeToTheActiveWindow) {
  Rig cpu;
  std::array<std::pair<int, int>, 3> seen{};
  cpu.run([&] {
    set_active_window(3);
    pc::gotoxy(9, 2);
    save_cursor(3);
    set_active_window(0);
    pc::gotoxy(30, 10);
    save_cursor(0);
    set_active_window(3);
    restore_cursor(3);
    seen[0] = {pc::wherex(), pc::wherey()};
    set_active_window(0);
    restore_cursor(0);
    seen[1] = {pc::wherex(), pc::wherey()};
    // A stored position outside the window leaves the cursor alone.
    pc::gotoxy(5, 5);
    // Column 81 is one past the 80 columns of the active window, so the cursor must stay at (5,
    // 5).
    win[4].curx = 81;
    win[4].cury = 1;
    restore_cursor(4);
    seen[2] = {pc::wherex(), pc::wherey()};
  });
  EXPECT_EQ(seen[0], std::make_pair(9, 2));
  EXPECT_EQ(seen[1], std::make_pair(30, 10));
  EXPECT_EQ(seen[2], std::make_pair(5, 5));
  EXPECT_EQ(win[3].curx, 9);
  // The row within the window is stored, 2, and not screen row 24.
  EXPECT_EQ(win[3].cury, 2);
}

// The caller's part of a page switch: make the page active with its cursor.
void show_level(int n) {
  // The order matters: switch_level redraws the status bar, which leaves row 25 active, so the
  // page is selected after it. The cursor comes last because its position is relative to the
  // selected window.
  switch_level(n);
  set_active_window(n);
  restore_cursor(n);
}

TEST(Window, FirstVisitClearsThePageLaterVisitsBringItBackAsLeft) {
  Rig cpu;
  cpu.fill_pattern();
  std::array<std::pair<int, int>, 4> cursor{};
  std::string page2_left, page0_left;
  cpu.run([&] {
    show_level(2);  // the start-up switch, away from the never visited page 0
    cursor[0] = {pc::wherex(), pc::wherey()};
    pc::gotoxy(3, 5);
    pc::cputs("text page");
    show_level(0);
    cursor[1] = {pc::wherex(), pc::wherey()};
    pc::gotoxy(10, 20);
    pc::cputs("map page");
    pc::gotoxy(1, 22);
    pc::cputs("bottom");
    // Returns to the cell after "map page" (10 + 8 = 18), giving the page a cursor that differs
    // from both home and the end of the last text written.
    pc::gotoxy(18, 20);
    show_level(1);
    pc::cputs("mail page");
    show_level(2);
    cursor[2] = {pc::wherex(), pc::wherey()};
    show_level(0);
    cursor[3] = {pc::wherex(), pc::wherey()};
  });
  // The Map page is back exactly as left, though it was never shown cleared
  // in between; the DOS image saved into its store at start never shows.
  EXPECT_EQ(cursor[0], std::make_pair(1, 1));
  EXPECT_EQ(cursor[1], std::make_pair(1, 1));
  // "text page" has 9 characters and starts at column 3, so the cursor was left at column 12.
  EXPECT_EQ(cursor[2], std::make_pair(12, 5));
  EXPECT_EQ(cursor[3], std::make_pair(18, 20));
  for (int row = 1; row <= 22; ++row) {
    for (int column = 1; column <= 80; ++column) {
      pc::Cell want{' ', 0x70};
      if (row == 20 && column >= 10 && column < 18) {
        // Column 10 takes index 0 and column 17 index 7, the last letter.
        want.ch = static_cast<std::uint8_t>("map page"[column - 10]);
      }
      if (row == 22 && column <= 6) want.ch = static_cast<std::uint8_t>("bottom"[column - 1]);
      ASSERT_EQ(cpu.cell(column, row), want) << column << "," << row;
    }
  }
  // The page's store holds its 22 rows and no more: the two rows below are
  // not the page's to put back.
  for (int row = 23; row <= 24; ++row)
    for (int column = 1; column <= 80; ++column)
      ASSERT_EQ(cpu.cell(column, row), Rig::pattern(column, row)) << column << "," << row;
  EXPECT_EQ(level, 0);
  EXPECT_EQ(cpu.text(4, 7, 25), "Map ");
  EXPECT_EQ(cpu.attr(4, 25), 0x24);
  EXPECT_EQ(cpu.attr(20, 25), 0x2F);
  EXPECT_EQ(win[0].initialized, 1);
  EXPECT_EQ(win[1].initialized, 1);
  EXPECT_EQ(win[2].initialized, 1);
}

// The status row is blanked in black on black first, so the captions and colours found at the end
// can only come from a redraw.
TEST(Window, SwitchToTheCurrentPageKeepsItAndRedrawsTheStatusBar) {
  Rig cpu;
  std::pair<int, int> cursor;
  cpu.run([&] {
    show_level(2);
    pc::gotoxy(6, 3);
    pc::cputs("stay");
    pc::window(1, 25, 80, 25);
    pc::textattr(0x00);
    pc::clrscr();
    // The direct window call above made row 25 active, so the page has to be selected again before
    // its cursor is placed.
    set_active_window(2);
    pc::gotoxy(10, 3);
    show_level(2);
    cursor = {pc::wherex(), pc::wherey()};
  });
  EXPECT_EQ(cpu.text(6, 9, 3), "stay");
  EXPECT_EQ(cursor, std::make_pair(10, 3));
  EXPECT_EQ(cpu.text(1, 10, 25), "F1 Map F2 ");
  // Column 20 is the first cell of the Text caption, red because level 2 is current.
  EXPECT_EQ(cpu.attr(20, 25), 0x24);
}

// A tab always moves on from a stop: 8 goes to 16, not 8. From 80 the next multiple would be 88,
// past the right edge, so the cursor stays at 80.
TEST(Window, TabGoesToTheNextMultipleOfEight) {
  Rig cpu;
  cpu.fill_pattern();
  const std::array<std::pair<int, int>, 7> stops{
      {{1, 8}, {7, 8}, {8, 16}, {15, 16}, {16, 24}, {79, 80}, {80, 80}}};
  std::array<std::pair<int, int>, 7> landed{};
  cpu.run([&] {
    set_active_window(1);
    for (std::size_t i = 0; i < stops.size(); ++i) {
      pc::gotoxy(stops[i].first, 4);
      do_tab();
      landed[i] = {pc::wherex(), pc::wherey()};
    }
  });
  for (std::size_t i = 0; i < stops.size(); ++i) {
    EXPECT_EQ(landed[i], std::make_pair(stops[i].second, 4)) << "from " << stops[i].first;
  }
  // The pattern must survive on the row: a tab moves the cursor and writes no blanks.
  for (int column = 1; column <= 80; ++column) {
    EXPECT_EQ(cpu.cell(column, 4), Rig::pattern(column, 4)) << "tab wrote at " << column;
  }
}

}  // namespace
