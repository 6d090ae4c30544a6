// MENU: the dialing commands: Auto Dial, Manual Dial with its dial-string box,
// and Hang Up.
#include "menu/dialing.h"

#include <cstring>

#include "dos/conio.h"
#include "dos/stdio.h"
#include "main/state.h"
#include "menu/colors.h"
#include "menu/menu_bar.h"
#include "menu/message_box.h"
#include "serial/async.h"
#include "serial/modem.h"

namespace program {

// Turns the Dialing menu's item number, counted from 1, into a modem command. Manual dialing
// starts the modem first, then saves the screen into temp, draws its box relative to the sx1 and
// sy1 of the chosen menu, sends the typed line and puts the screen back. Message boxes use temp
// too, so any warning is over before the box saves its own rectangle.
char dial_string[40];

namespace {

constexpr std::int16_t kAutoDial = 1;
constexpr std::int16_t kManualDial = 2;
constexpr std::int16_t kHangUp = 3;

constexpr std::uint16_t kMessageX = 20;
constexpr std::uint16_t kMessageY = 15;

// Room for the typed text, its CR and the terminator.
constexpr int kDialMaxChars = sizeof dial_string - 2;
constexpr int kFieldWidth = 25;
constexpr int kBoxInnerWidth = 27;

constexpr char kTopLeft = '\xDA', kTopRight = '\xBF';
constexpr char kBottomLeft = '\xC0', kBottomRight = '\xD9';
constexpr char kHorizontal = '\xC4', kVertical = '\xB3';

// Prints 29 cells, 27 of fill between two edge characters; the array's thirtieth byte is the
// terminator.
void box_line(int x, int y, char left, char fill, char right) {
  char line[kBoxInnerWidth + 3];
  line[0] = left;
  std::memset(line + 1, fill, kBoxInnerWidth);
  line[kBoxInnerWidth + 1] = right;
  line[kBoxInnerWidth + 2] = '\0';
  pc::gotoxy(x, y);
  pc::cputs(line);
}

bool already_online() {
  if (!connected) return false;
  warn(kMessageX, kMessageY, "You are already online!");
  return true;
}

void manual_dial() {
  if (already_online()) return;
  if (!initialize_modem()) {
    warn(kMessageX, kMessageY, "Modem not initialized");
    return;
  }
  // With sx1 at 2 and sy1 at 3 this is columns 7 to 37, rows 8 to 11: two columns and one row more
  // than the box drawn in it.
  const int left = sx1 + 5, top = sy1 + 5, right = sx1 + 35, bottom = sy1 + 8;
  save_screen(left, top, right, bottom, temp);

  pc::textcolor(msg_fg);
  pc::textbackground(msg_bg);
  box_line(left, top, kTopLeft, kHorizontal, kTopRight);
  box_line(left, top + 1, kVertical, ' ', kVertical);
  box_line(left, top + 2, kBottomLeft, kHorizontal, kBottomRight);
  pc::gotoxy(sx1 + 10, top);
  pc::cputs(" Dial string ");
  pc::gotoxy(sx1 + 7, top + 1);
  pc::cprintf("%*s", kFieldWidth, "");
  pc::gotoxy(sx1 + 7, top + 1);

  pc::read_stdin_line(dial_string, kDialMaxChars, kFieldWidth);
  // 38 typed characters, this CR and the terminator fill the 40 bytes exactly.
  std::strcat(dial_string, "\r");
  send_string(dial_string);

  restore_screen(left, top, right, bottom, temp);
}

}  // namespace

void do_dial(std::int16_t r) {
  switch (r) {
    case kAutoDial:
      if (!already_online()) autodial();
      break;
    case kManualDial: manual_dial(); break;
    case kHangUp: hang_up(); break;
    default: break;
  }
}

}  // namespace program
