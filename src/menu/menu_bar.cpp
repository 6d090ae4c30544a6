// MENU: the main menu bar. Draws the three-row bar with the title and the five
// menu titles, opens one pull-down at a time and carries out the choice.
#include "menu/menu_bar.h"

#include "dos/conio.h"
#include "main/main.h"
#include "main/state.h"
#include "menu/colors.h"
#include "menu/dialing.h"
#include "menu/line_settings_menu.h"
#include "menu/pulldown.h"
#include "menu/status_bar.h"
#include "screen/window.h"

namespace program {

// Runs one visit to the menu bar: paints it over the top three rows, then loops over pull-downs
// until a choice or Escape ends the visit. Left and Right only change the menu number and go round
// again. The rectangle of the open menu is published in sx1 to sy2 for the dialing box, and
// item_recall brings each menu back with its last highlight. The bar is still on screen at return,
// so the caller has to save and restore the page around the call.
std::int16_t item_recall[5];
std::int16_t sx1, sy1, sx2, sy2;
std::uint16_t main_attrib;
std::uint16_t rev_attrib;

namespace {

constexpr std::int16_t kDialing = 1, kMode = 2, kModem = 3, kExit = 4, kHelp = 5;
constexpr std::int16_t kMenus = 5;
// Must equal the values pulldown returns; they are zero or negative to stay clear of item numbers,
// which start at 1.
constexpr std::int16_t kEscaped = 0, kRightArrow = -1, kLeftArrow = -2;

const char* const dial_menu[] = {
    " Auto Dial                ",
    " Manual Dial              ",
    " Hang Up                  ",
};
const char* const mode_menu[] = {" Terminal  ", " Client    "};
const char* const exit_menu[] = {" Quit "};
const char* const help_menu[] = {" General       "};

struct Menu {
  const char* title;
  int title_column;
  std::int16_t left, top, right, bottom;  // the rectangle saved under the box
  std::int16_t count;
  const char* const* items;
};

// Entry n - 1 belongs to menu number n, so the order follows the constants above. A box is six
// columns wider than its items: Mode's 11 characters give 17, columns 14 to 30. Help opens at 58,
// left of its title, because its 21 columns would run off the screen from 68.
const Menu menus[kMenus] = {
    {" Dialing ", 2, 2, 3, 33, 11, 3, dial_menu},  {" Mode ", 14, 14, 3, 30, 7, 2, mode_menu},
    {" Modem ", 22, 22, 3, 46, 13, 9, modem_menu}, {" Exit ", 58, 58, 3, 69, 6, 1, exit_menu},
    {" Help ", 68, 58, 3, 78, 6, 1, help_menu},
};

// Frame strings of 80 cells, code page 437 line drawing.
const char top_border[] =
    "\xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF";
const char empty_bar[] =
    "\xB3                                                                              \xB3";
const char bar_line[] =
    "\xB3 Dialing     Mode    Modem                               Exit      Help       \xB3";
const char bottom_border[] =
    "\xC0\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4"
    "\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xD9";
static_assert(sizeof top_border == 81 && sizeof empty_bar == 81 && sizeof bar_line == 81 &&
              sizeof bottom_border == 81);

void print_at(int x, int y, const char* text) {
  pc::gotoxy(x, y);
  pc::cprintf("%s", text);
}

std::int16_t next_menu(std::int16_t n) { return n == kMenus ? 1 : n + 1; }
std::int16_t previous_menu(std::int16_t n) { return n == 1 ? kMenus : n - 1; }

}  // namespace

// Repainting the whole row also takes the highlight off the title opened before. It needs
// main_attrib, which main_menu works out on entry.
void put_main_menu() {
  pc::textattr(main_attrib);
  print_at(1, 2, bar_line);
}

// Returns the number of the menu that was open when the bar was left.
std::int16_t main_menu(std::int16_t menu_id) {
  std::int16_t n = (menu_id < 1 || menu_id > kMenus) ? 1 : menu_id;
  // Background in the high four bits, foreground in the low: light grey (7) on blue (1) gives
  // 0x17.
  main_attrib = static_cast<std::uint16_t>(msg_bg << 4 | msg_fg);
  rev_attrib = static_cast<std::uint16_t>(rev_bg << 4 | rev_fg);

  pc::window(1, 1, 80, 22);
  pc::textattr(main_attrib);
  print_at(1, 1, top_border);
  print_at(1, 2, empty_bar);
  print_at(1, 3, bottom_border);
  pc::gotoxy(5, 1);
  pc::textcolor(ttl_fg);
  pc::cprintf("%s %s", title, version);

  for (;;) {
    const Menu& menu = menus[n - 1];
    put_main_menu();
    pc::textattr(rev_attrib);
    print_at(menu.title_column, 2, menu.title);
    sx1 = menu.left, sy1 = menu.top, sx2 = menu.right, sy2 = menu.bottom;
    pc::textattr(main_attrib);
    // Saved after the bar is drawn, because the box's top line covers the bar's lower border on
    // row 3 and the restore must bring that border back.
    save_screen(sx1, sy1, sx2, sy2, temp);

    std::int16_t r;
    // The Modem menu reopens over the same saved rectangle after each setting.
    for (;;) {
      r = pulldown(sx1, sy1, msg_fg, msg_bg, menu.count, item_recall[n - 1], menu.items);
      // Kept for arrows and Escape as well as Enter. This is the zero-based highlight, while r
      // counts from 1.
      item_recall[n - 1] = curr_item;
      // Has to come before any command runs, since the dialing box and the message boxes save into
      // temp themselves.
      restore_screen(sx1, sy1, sx2, sy2, temp);
      if (n != kModem || r <= 0) break;
      do_setup(r);
      // The menu's items are the very buffers rewritten here, so the reopened box shows the new
      // value.
      put_parms_in_modem_menu();
    }

    switch (r) {
      case kEscaped: return n;
      case kRightArrow: n = next_menu(n); continue;
      case kLeftArrow: n = previous_menu(n); continue;
    }
    // Only a positive r gets here, and never for Modem, whose inner loop ends on Escape or an
    // arrow alone.
    switch (n) {
      case kDialing: do_dial(r); return kDialing;
      case kMode:
        // Items 1 and 2 are in the order of the mode values, terminal and client.
        mode = r;
        put_main_menu();
        status_bar();
        return kMode;
      case kExit:
        if (r == 1) quit = 1;
        return kExit;
      default: return kHelp;
    }
  }
}

}  // namespace program
