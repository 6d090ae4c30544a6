// WINDOW: screen stores, the active window with its colours, level pages and
// the tab stop.
#include "screen/window.h"

#include "dos/conio.h"
#include "main/state.h"
#include "menu/status_bar.h"

namespace program {

namespace {
using pc::color::kBlack;
using pc::color::kCyan;
using pc::color::kLightGrey;
constexpr int kTabWidth = 8;

// Callers pass only valid indices; a wrong one must still not reach past win.
bool is_store(int n) { return n >= 0 && n < 5; }
bool is_page(int n) { return n >= 0 && n <= 2; }
}  // namespace

wintype win[5];
std::int8_t level = 0;
std::int16_t xmin, xmax, ymin, ymax;
std::uint16_t lines;

void save_screen(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom,
                 wintype& w) {
  pc::gettext(left, top, right, bottom, w.buf);
}

void restore_screen(std::uint16_t left, std::uint16_t top, std::uint16_t right,
                    std::uint16_t bottom, wintype& w) {
  pc::puttext(left, top, right, bottom, w.buf);
}

// The cursor is kept relative to whichever window is active at the time.
void save_cursor(int n) {
  if (!is_store(n)) return;
  win[n].curx = static_cast<std::int16_t>(pc::wherex());
  win[n].cury = static_cast<std::int16_t>(pc::wherey());
}

void restore_cursor(int n) {
  if (is_store(n)) pc::gotoxy(win[n].curx, win[n].cury);
}

void set_active_window(int n) {
  if (is_page(n)) {
    // Under an ANSI console the host's page is in that console's own colours,
    // light grey on black, which the host's colour resets come back to.
    pc::textcolor(ansi_console ? kLightGrey : kBlack);
    pc::textbackground(ansi_console ? kBlack : kLightGrey);
    xmin = 1, xmax = 80, ymin = 1, ymax = 22;
    lines = 22;
  } else if (n == 3) {
    pc::textcolor(kBlack);
    pc::textbackground(kCyan);
    xmin = 1, xmax = 80, ymin = 23, ymax = 24;
    lines = 2;
  } else {
    return;
  }
  pc::window(xmin, ymin, xmax, ymax);
}

void switch_level(int newlevel) {
  if (!is_page(newlevel)) return;
  save_screen(1, 1, 80, 22, win[level]);
  save_cursor(level);
  level = static_cast<std::int8_t>(newlevel);
  status_bar();
  if (win[level].initialized == 0) {
    set_active_window(level);
    pc::gotoxy(1, 1);
    pc::clrscr();
    save_cursor(level);
    win[level].initialized = 1;
  } else {
    restore_screen(1, 1, 80, 22, win[level]);
  }
}

// From column 80 the stop lies outside the window; the console then leaves the
// cursor where it is.
void do_tab() {
  int x = pc::wherex();
  int y = pc::wherey();
  pc::gotoxy((x / kTabWidth + 1) * kTabWidth, y);
}

}  // namespace program
