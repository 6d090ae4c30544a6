// The main menu bar driven directly on the virtual PC: frame, titles, the five
// boxes, moving between menus, remembered items and the commands it runs.
#include <gtest/gtest.h>

#include <string>

#include "main/main.h"
#include "main/state.h"
#include "menu/line_settings_menu.h"
#include "menu/menu_bar.h"
#include "pc/keyboard.h"
#include "support/menu_screen.h"
#include "support/rig.h"

namespace {

using menu_screen::expect_bar;
using menu_screen::expect_box;
using support::Rig;
namespace key = pc::key;

const char* const dial_items[] = {" Auto Dial                ", " Manual Dial              ",
                                  " Hang Up                  "};
const char* const mode_items[] = {" Terminal  ", " Client    "};
const char* const exit_items[] = {" Quit "};
const char* const help_items[] = {" General       "};

struct MenuCase {
  int n;
  int title_column, title_width;
  int left, saved_right, saved_bottom;  // rectangle saved from (left, 3)
  int box_right, box_bottom;
  const char* const* items;
  int count;
};

const MenuCase menus[] = {
    {1, 2, 9, 2, 33, 11, 33, 7, dial_items, 3},
    {2, 14, 6, 14, 30, 7, 30, 6, mode_items, 2},
    {3, 22, 7, 22, 46, 13, 46, 13, program::modem_menu, 9},
    {4, 58, 6, 58, 69, 6, 69, 5, exit_items, 1},
    {5, 68, 6, 58, 78, 6, 78, 5, help_items, 1},
};

const std::string kTitleLine = "DialTerm V0.1";

// main_menu as the main loop calls it, over a page full of the pattern.
std::int16_t menu_result;
void open_menu(Rig& cpu, std::int16_t menu_id, std::int16_t mode = 1) {
  static std::int16_t id;
  id = menu_id;
  menu_result = 0;
  cpu.fill_pattern();
  program::mode = mode;
  cpu.run([] {
    program::put_parms_in_modem_menu();
    menu_result = program::main_menu(id);
  });
}

// Rows from 'from' to 22 show the page, except inside the open box.
void expect_page_outside(Rig& cpu, int from, const MenuCase* open) {
  for (int row = from; row <= 22; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (open && row <= open->box_bottom && column >= open->left && column <= open->box_right) {
        continue;
      }
      ASSERT_EQ(cpu.cell(column, row), Rig::pattern(column, row)) << column << "," << row;
    }
  }
}

void expect_open(Rig& cpu, const MenuCase& m, int highlight) {
  expect_bar(cpu, kTitleLine, m.title_column, m.title_width, m.left, m.box_right);
  EXPECT_EQ(expect_box(cpu, m.left, m.items, m.count, highlight), m.box_right);
  expect_page_outside(cpu, 4, &m);
}

TEST(MenuBar, TitleIsTheProgramsOwn) {
  EXPECT_EQ(std::string(program::title) + " " + program::version, kTitleLine);
}

TEST(MenuBar, EachMenuOpensAsDrawnAndEscapeReturnsIt) {
  for (const MenuCase& m : menus) {
    SCOPED_TRACE("menu " + std::to_string(m.n));
    Rig cpu;
    open_menu(cpu, static_cast<std::int16_t>(m.n));
    ASSERT_FALSE(cpu.finished());
    expect_open(cpu, m, 0);
    EXPECT_EQ(program::sx1, m.left);
    EXPECT_EQ(program::sy1, 3);
    EXPECT_EQ(program::sx2, m.saved_right);
    EXPECT_EQ(program::sy2, m.saved_bottom);

    cpu.key(key::kEsc);
    ASSERT_TRUE(cpu.finished());
    EXPECT_EQ(menu_result, m.n);
    // The box is gone; the bar stays with the title still lit.
    expect_bar(cpu, kTitleLine, m.title_column, m.title_width, 0, -1);
    expect_page_outside(cpu, 4, nullptr);
  }
}

TEST(MenuBar, MenuNumbersOutsideOneToFiveOpenDialing) {
  for (std::int16_t id : {0, -4, 6, 99}) {
    SCOPED_TRACE(id);
    Rig cpu;
    open_menu(cpu, id);
    expect_open(cpu, menus[0], 0);
    cpu.key(key::kEsc);
    EXPECT_EQ(menu_result, 1);
  }
}

TEST(MenuBar, LeftAndRightMoveBetweenMenusAndWrap) {
  Rig cpu;
  open_menu(cpu, 1);
  cpu.key(key::kLeft);
  expect_open(cpu, menus[4], 0);
  cpu.key(key::kRight);
  expect_open(cpu, menus[0], 0);
  for (int n = 2; n <= 5; ++n) {
    cpu.key(key::kRight);
    expect_open(cpu, menus[n - 1], 0);
  }
  cpu.key(key::kLeft);
  expect_open(cpu, menus[3], 0);
  cpu.key(key::kEsc);
  EXPECT_EQ(menu_result, 4);
}

TEST(MenuBar, EachMenuReopensOnTheItemLeftLast) {
  Rig cpu;
  static std::int16_t first;
  first = 0;  // afresh in every run
  menu_result = 0;
  cpu.fill_pattern();
  cpu.run([] {
    program::put_parms_in_modem_menu();
    first = program::main_menu(2);
    menu_result = program::main_menu(first);
  });
  cpu.keys({key::kDown, key::kEsc});
  EXPECT_EQ(first, 2);
  EXPECT_EQ(program::item_recall[1], 1);
  expect_open(cpu, menus[1], 1);  // the second call, on Client
  // Left and Right store the item too.
  cpu.keys({key::kRight, key::kEnd, key::kLeft});
  EXPECT_EQ(program::item_recall[2], 8);
  expect_open(cpu, menus[1], 1);
  cpu.keys({key::kRight});
  expect_open(cpu, menus[2], 8);
  cpu.key(key::kEsc);
  EXPECT_EQ(menu_result, 3);
}

TEST(MenuBar, ModeChoiceSetsTheModeAndRedrawsBarAndStatusBar) {
  struct Case {
    std::uint16_t move;
    std::int16_t mode;
    const char* shown;
  };
  for (Case c : {Case{key::kDown, 2, "CLIENT  "}, Case{key::kHome, 1, "TERMINAL"}}) {
    SCOPED_TRACE(c.shown);
    Rig cpu;
    open_menu(cpu, 2, c.mode == 1 ? 2 : 1);  // from the other mode, so the choice shows
    cpu.keys({c.move, key::kEnter});
    ASSERT_TRUE(cpu.finished());
    EXPECT_EQ(menu_result, 2);
    EXPECT_EQ(program::mode, c.mode);
    EXPECT_EQ(cpu.text(71, 78, 25), c.shown);
    EXPECT_EQ(cpu.attr(71, 25), 0x21);
    // The bar line is redrawn plain: no title is lit any more.
    expect_bar(cpu, kTitleLine, 0, 0, 0, -1);
    expect_page_outside(cpu, 4, nullptr);
  }
}

TEST(MenuBar, QuitSetsQuitAndReturnsFour) {
  Rig cpu;
  open_menu(cpu, 4);
  cpu.key(key::kEnter);
  ASSERT_TRUE(cpu.finished());
  EXPECT_EQ(menu_result, 4);
  EXPECT_EQ(program::quit, 1);
}

TEST(MenuBar, GeneralReturnsFiveAndChangesNothing) {
  Rig cpu;
  open_menu(cpu, 5);
  cpu.key(key::kEnter);
  ASSERT_TRUE(cpu.finished());
  EXPECT_EQ(menu_result, 5);
  EXPECT_EQ(program::quit, 0);
  EXPECT_EQ(program::mode, 1);
  expect_bar(cpu, kTitleLine, 68, 6, 0, -1);
  expect_page_outside(cpu, 4, nullptr);
}

TEST(MenuBar, DialingCommandRunsAfterTheBoxIsRemoved) {
  // No UART is wired, so Manual Dial's modem start fails: the port driver's
  // line at the cursor, then its message box.
  Rig cpu;
  open_menu(cpu, 1);
  cpu.keys({key::kDown, key::kEnter});
  ASSERT_FALSE(cpu.finished());
  EXPECT_EQ(cpu.text(20, 41, 15), "Error initalizing Port");
  EXPECT_EQ(cpu.text(31, 47, 5), "UART not detected");
  for (int row = 4; row <= 11; ++row) {
    for (int column = 2; column <= 33; ++column) {
      if (row == 5 && column >= 31) continue;
      ASSERT_EQ(cpu.cell(column, row), Rig::pattern(column, row)) << column << "," << row;
    }
  }
  EXPECT_EQ(cpu.attr(3, 2), menu_screen::kOpenTitle);
  cpu.keys({key::kEnter, key::kEnter});
  ASSERT_TRUE(cpu.finished());
  EXPECT_EQ(menu_result, 1);
  EXPECT_EQ(program::item_recall[0], 1);
}

}  // namespace
