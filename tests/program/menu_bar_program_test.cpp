// The whole program: the menu bar opened with F10 over the current page, host
// bytes held back while it is open, mode switching and Quit.
#include <gtest/gtest.h>

#include <string>

#include "pc/keyboard.h"
#include "support/program.h"

namespace {

namespace key = pc::key;

using support::padded;

TEST(MenuBarInProgram, HostBytesWaitWhileTheMenuIsOpenAndFollowInOrder) {
  support::Program program;
  program.start();
  program.host("one\r\n");
  program.key(key::kF10);
  const std::string bar_row = program.row_text(2);
  EXPECT_EQ(bar_row.substr(1, 78),
            " Dialing     Mode    Modem                               Exit      Help       ");
  program.host("two\r\nthree");
  // Nothing of it reached the screen: the bar and the Dialing box are intact.
  EXPECT_EQ(program.row_text(2), bar_row);
  EXPECT_EQ(program.text(6, 14, 4), "Auto Dial");
  EXPECT_EQ(program.row_text(8), padded(""));
  program.key(key::kRight);
  program.host("\r\nfour");
  program.key(key::kEsc);
  EXPECT_EQ(program.row_text(1), padded("one"));
  EXPECT_EQ(program.row_text(2), padded("two"));
  EXPECT_EQ(program.row_text(3), padded("three"));
  EXPECT_EQ(program.row_text(4), padded("four"));
  EXPECT_EQ(program.cursor(), std::make_pair(5, 4));
  for (int row = 1; row <= 4; ++row) EXPECT_EQ(program.attr(1, row), 0x70);
}

TEST(MenuBarInProgram, ReopensOnTheMenuLeftLastAndSwitchesMode) {
  support::Program program;
  program.start();
  EXPECT_EQ(program.text(71, 78, 25), "TERMINAL");
  program.keys({key::kF10, key::kRight, key::kDown, key::kEnter});
  EXPECT_EQ(program.text(71, 78, 25), "CLIENT  ");
  // The page is back; the menu comes back on Mode with Client lit.
  EXPECT_EQ(program.row_text(1), padded(""));
  program.key(key::kF10);
  EXPECT_EQ(program.attr(15, 2), 0x1F);
  EXPECT_EQ(program.text(17, 27, 5), " Client    ");
  EXPECT_EQ(program.attr(17, 5), 0x71);
  program.keys({key::kUp, key::kEnter});
  EXPECT_EQ(program.text(71, 78, 25), "TERMINAL");
}

// The DOS cursor in the last cell, below the page the program ends on.
TEST(MenuBarInProgram, QuitPutsTheDosScreenBackAndSendsNoHangUp) {
  support::Program program({.dos_cursor_x = 80, .dos_cursor_y = 25});
  program.start();
  program.host("some text");
  program.line().clear_sent();
  program.keys({key::kF10, key::kLeft, key::kLeft});
  EXPECT_EQ(program.text(61, 66, 4), " Quit ");
  program.key(key::kEnter);
  ASSERT_TRUE(program.finished());
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(program.cell(column, row), (pc::Cell{'.', 0x07})) << column << "," << row;
    }
  }
  EXPECT_EQ(program.cursor(), std::make_pair(80, 25));
  EXPECT_EQ(program.sent(), "");
}

}  // namespace
