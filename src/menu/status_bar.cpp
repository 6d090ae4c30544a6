// MENU: the status bar on row 25, naming the function keys, the current level
// page and the display mode.
#include "menu/status_bar.h"

#include "dos/conio.h"
#include "main/state.h"
#include "screen/window.h"

namespace program {

namespace {
using pc::color::kBlue;
using pc::color::kGreen;
using pc::color::kRed;
using pc::color::kWhite;
// The key captions before it fill columns 1 to 61, and the longer mode name, eight letters, ends
// at column 78, so nothing reaches the edge of the one-row window.
constexpr int kModeColumn = 71;

void put_piece(int color, const char* text) {
  pc::textcolor(color);
  pc::cputs(text);
}

// Red marks the page whose number equals level; any other level leaves all three page captions
// white.
int caption_color(int page) { return level == page ? kRed : kWhite; }
}  // namespace

void status_bar() {
  // Clearing and cursor positions are relative to this one-row window, which stays selected on
  // return.
  pc::window(1, 25, 80, 25);
  pc::textcolor(kWhite);
  pc::textbackground(kGreen);
  pc::clrscr();
  pc::gotoxy(1, 1);
  put_piece(kBlue, "F1 ");
  put_piece(caption_color(0), "Map ");
  put_piece(kBlue, "F2 ");
  put_piece(caption_color(1), "Mail  ");
  put_piece(kBlue, "F3 ");
  put_piece(caption_color(2), "Text    ");
  put_piece(kBlue, "F4 ");
  put_piece(kWhite, "Repeat ");
  put_piece(kBlue, "F9 ");
  put_piece(kWhite, "Scroll ");
  put_piece(kBlue, "F10 ");
  put_piece(kWhite, "Main Menu ");
  pc::gotoxy(kModeColumn, 1);
  pc::textcolor(kBlue);
  if (mode == 1) {
    pc::cputs("TERMINAL");
  } else if (mode == 2) {
    pc::cputs("CLIENT");
  }
}

}  // namespace program
