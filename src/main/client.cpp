// CLIENT: the main loop. Drains the receive ring, then handles at most one
// key; between passes the current level page is the active window.
#include "main/client.h"

#include <cstdint>
#include <cstring>

#include "dos/bios.h"
#include "dos/conio.h"
#include "main/state.h"
#include "menu/menu_bar.h"
#include "menu/message_box.h"
#include "menu/status_bar.h"
#include "screen/buffers.h"
#include "screen/process.h"
#include "screen/window.h"
#include "serial/async.h"
#include "serial/modem.h"

namespace program {

namespace {

constexpr int kInputLine = 3;
constexpr int kTerminal = 1;
constexpr int kClient = 2;

using pc::code::kBackspace;
using pc::code::kBell;
using pc::code::kLineFeed;
using pc::code::kTab;
constexpr int kReturn = pc::code::kCarriageReturn;

// The carriage return and the terminator take the last two places.
constexpr std::int16_t kMaxTyped = 254;
constexpr std::int16_t kMaxHostLine = 8191;

char outstring[256];
std::int16_t outpos;
char savestring[256];
char instring[8192];
std::int16_t inpos;

void back_to_page() {
  save_cursor(kInputLine);
  set_active_window(level);
  restore_cursor(level);
}

void clear_window() {
  pc::clrscr();
  pc::gotoxy(1, 1);
}

void receive_terminal(std::uint8_t byte) {
  // An ANSI console does to CR, LF and TAB what the host means by them.
  if (ansi_console) {
    pc::putch(byte);
    return;
  }
  switch (byte) {
    case kReturn:
      pc::cputs("\r\n");
      pc::clreol();
      break;
    case kLineFeed: break;
    case kTab: do_tab(); break;
    default: pc::putch(byte); break;
  }
}

void end_host_line() {
  process_string(instring);
  inpos = 0;
  instring[0] = '\0';
}

void receive_client(std::uint8_t byte) {
  if (byte == kLineFeed) return;
  if (byte == kReturn) {
    end_host_line();
    return;
  }
  instring[inpos++] = static_cast<char>(byte);
  instring[inpos] = '\0';
  // A full accumulator goes on as a line of its own, so nothing is lost.
  if (inpos == kMaxHostLine) end_host_line();
}

void receive(std::uint8_t byte) {
  if (byte == 0) return;
  if (mode == kTerminal) {
    receive_terminal(byte);
  } else if (mode == kClient) {
    receive_client(byte);
  }
}

void show_level(int n) {
  switch_level(n);
  set_active_window(n);
  restore_cursor(n);
}

void scrollback() {
  save_screen(1, 1, 80, 22, win[level]);
  save_cursor(level);
  do_redisplay(level);
  restore_screen(1, 1, 80, 22, win[level]);
  restore_cursor(level);
}

// False when the user has quit.
bool menu() {
  static std::int16_t r = 1;
  save_screen(1, 1, 80, 22, win[level]);
  save_cursor(level);
  r = main_menu(r);
  if (quit == 1) return false;
  set_active_window(level);
  restore_screen(1, 1, 80, 22, win[level]);
  restore_cursor(level);
  return true;
}

bool extended_key(int scan) {
  switch (scan) {
    case pc::scan::kF1: show_level(0); break;
    case pc::scan::kF2: show_level(1); break;
    case pc::scan::kF3: show_level(2); break;
    case pc::scan::kF4: send_string(savestring); break;
    case pc::scan::kF9: scrollback(); break;
    case pc::scan::kF10: return menu();
    default: break;
  }
  return true;
}

void type_char(std::uint8_t c) {
  if (outpos >= kMaxTyped) {
    pc::putch(kBell);
    return;
  }
  save_cursor(level);
  set_active_window(kInputLine);
  restore_cursor(kInputLine);
  // The echo is the user's, not the host's: an ANSI driver never sees it.
  pc::putch_direct(c);
  outstring[outpos++] = static_cast<char>(c);
  outstring[outpos] = '\0';
  back_to_page();
}

void backspace() {
  if (outpos == 0) {
    pc::putch(kBell);
    return;
  }
  save_cursor(level);
  set_active_window(kInputLine);
  outstring[--outpos] = '\0';
  clear_window();
  pc::cputs_direct(outstring);
  back_to_page();
}

void enter() {
  save_cursor(level);
  set_active_window(kInputLine);
  outstring[outpos++] = kReturn;
  outstring[outpos] = '\0';
  std::strcpy(savestring, outstring);
  // A full stop and one character is sent as the full stop alone.
  if (outstring[0] == '.' && std::strlen(outstring) == 3) outstring[1] = '\0';
  send_string(outstring);
  outpos = 0;
  outstring[0] = '\0';
  clear_window();
  back_to_page();
}

// False when the user has quit.
bool key() {
  const auto c = static_cast<std::uint8_t>(pc::getch());
  switch (c) {
    case 0: return extended_key(static_cast<std::uint8_t>(pc::getch()));
    case kBackspace: backspace(); break;
    case kReturn: enter(); break;
    default: type_char(c); break;
  }
  return true;
}

}  // namespace

void do_client() {
  inpos = 0;
  instring[0] = '\0';
  outpos = 0;
  outstring[0] = '\0';
  redisplayptr = 0;

  set_active_window(2);
  clear_window();
  if (initialize_modem() == 0) {
    warn(20, 15, "Modem not initialized!");
    return;
  }
  save_cursor(2);
  status_bar();
  set_active_window(kInputLine);
  clear_window();
  save_cursor(kInputLine);
  set_active_window(level);
  restore_cursor(level);

  for (;;) {
    while (AsyncInStat() != 0) receive(static_cast<std::uint8_t>(AsyncIn()));
    if (pc::kbhit() && !key()) break;
  }
  initialized = 0;
  AsyncStop();
}

}  // namespace program
