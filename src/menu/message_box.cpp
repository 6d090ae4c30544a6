// MENU: the one-line message box. It covers its text with a saved rectangle and
// waits for one character of standard input, which at the console means a line
// ended with Enter.
#include "menu/message_box.h"

#include <cstring>

#include "dos/conio.h"
#include "dos/stdio.h"
#include "menu/colors.h"
#include "screen/window.h"

namespace program {

namespace {
using pc::color::kBlack;
using pc::color::kWhite;  // as a background the console keeps three bits: light grey
}  // namespace

void warn(std::uint16_t x, std::uint16_t y, const char* msg) {
  const auto n = static_cast<std::uint16_t>(std::strlen(msg));
  // From one column before the text to two after it, a row above and below.
  const std::uint16_t left = x - 1, top = y - 1, right = x + n + 1, bottom = y + 1;
  save_screen(left, top, right, bottom, temp);
  pc::textcolor(kBlack);
  pc::textbackground(kWhite);
  pc::gotoxy(x, y);
  pc::cprintf("%s", msg);
  pc::read_stdin_char();
  restore_screen(left, top, right, bottom, temp);
}

}  // namespace program
