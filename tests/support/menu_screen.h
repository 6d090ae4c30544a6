// Screen checks shared by the menu tests: a pull-down box as the menu bar
// draws it, and the three rows of the bar.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/rig.h"

namespace menu_screen {

constexpr std::uint8_t kFrame = 0x17;      // light grey on blue
constexpr std::uint8_t kOpenTitle = 0x1F;  // white on blue
constexpr std::uint8_t kTitleLine = 0x1E;  // yellow on blue
constexpr std::uint8_t kItem = 0x17;
constexpr std::uint8_t kHighlight = 0x71;  // blue on light grey

constexpr char kBar[] =
    " Dialing     Mode    Modem                               Exit      Help       ";

// A box at (left, 3) whose items are items[0..count-1], item highlight lit;
// returns its right column.
inline int expect_box(support::Rig& cpu, int left, const char* const* items, int count,
                      int highlight) {
  const int length = static_cast<int>(std::strlen(items[0]));
  const int right = left + length + 5, top = 3, bottom = top + count + 1;
  for (int row = top; row <= bottom; ++row) {
    for (int column = left; column <= right; ++column) {
      const bool edge = column == left || column == right;
      const int item = row - top - 1;
      const int offset = column - left - 3;
      std::uint8_t ch = ' ', attr = kItem;
      if (row == top) {
        ch = edge ? 0xC2 : 0xC4;
      } else if (row == bottom) {
        ch = column == left ? 0xC0 : column == right ? 0xD9 : 0xC4;
      } else if (edge) {
        ch = 0xB3;
      } else if (offset >= 0 && offset < length) {
        ch = static_cast<std::uint8_t>(items[item][offset]);
        if (item == highlight) attr = kHighlight;
      }
      EXPECT_EQ(cpu.cell(column, row), (pc::Cell{ch, attr})) << column << "," << row;
    }
  }
  return right;
}

// Rows 1 and 2 of the bar with the open menu's title lit (none when
// title_column is 0), and row 3 outside the columns a box covers.
inline void expect_bar(support::Rig& cpu, const std::string& title_line, int title_column,
                       int title_width, int box_left, int box_right) {
  for (int column = 1; column <= 80; ++column) {
    std::uint8_t ch = column == 1 ? 0xDA : column == 80 ? 0xBF : 0xC4;
    std::uint8_t attr = kFrame;
    const int t = column - 5;
    if (t >= 0 && t < static_cast<int>(title_line.size())) {
      ch = static_cast<std::uint8_t>(title_line[t]);
      attr = kTitleLine;
    }
    EXPECT_EQ(cpu.cell(column, 1), (pc::Cell{ch, attr})) << "row 1 column " << column;

    ch = column == 1 || column == 80 ? 0xB3 : static_cast<std::uint8_t>(kBar[column - 2]);
    const bool lit = title_column && column >= title_column && column < title_column + title_width;
    EXPECT_EQ(cpu.cell(column, 2), (pc::Cell{ch, lit ? kOpenTitle : kFrame}))
        << "row 2 column " << column;

    if (column >= box_left && column <= box_right) continue;
    ch = column == 1 ? 0xC0 : column == 80 ? 0xD9 : 0xC4;
    EXPECT_EQ(cpu.cell(column, 3), (pc::Cell{ch, kFrame})) << "row 3 column " << column;
  }
}

}  // namespace menu_screen
