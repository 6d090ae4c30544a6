// The conio functions the program calls: the current machine's console for
// output, its BIOS keyboard buffer for keys.
#include "dos/conio.h"

#include <cstdarg>
#include <cstdio>

#include "dos/bios.h"
#include "pc/console.h"
#include "pc/machine.h"

namespace pc {
namespace {

// The program formats only short texts; longer output is cut here.
constexpr int kFormatBufferSize = 4096;

// Looked up on every call, so output goes to whichever machine is current at that moment.
Console& console() { return Machine::current().console(); }

}  // namespace

void window(int left, int top, int right, int bottom) {
  console().window(left, top, right, bottom);
}
void gotoxy(int x, int y) { console().gotoxy(x, y); }
int wherex() { return console().wherex(); }
int wherey() { return console().wherey(); }
void textcolor(int color) { console().textcolor(color); }
void textbackground(int color) { console().textbackground(color); }
void textattr(int attribute) { console().textattr(attribute); }
void clrscr() { console().clrscr(); }
void clreol() { console().clreol(); }
int putch(int c) { return console().putch(c); }
int cputs(const char* s) { return console().cputs(s); }
int putch_direct(int c) { return console().putch_direct(c); }
int cputs_direct(const char* s) { return console().cputs_direct(s); }

int cprintf(const char* format, ...) {
  char text[kFormatBufferSize];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // A formatting error: nothing is written and the negative result is passed on.
  if (length < 0) return length;
  console().cputs(text);
  // vsnprintf returns the length of the uncut text: for 5000 characters, 4095 are written before
  // the closing zero, and 4095 is returned.
  return length < kFormatBufferSize ? length : kFormatBufferSize - 1;
}

int gettext(int left, int top, int right, int bottom, void* buffer) {
  return console().gettext(left, top, right, bottom, buffer);
}
int puttext(int left, int top, int right, int bottom, const void* buffer) {
  return console().puttext(left, top, right, bottom, buffer);
}

// The second half of an extended key is no longer in the keyboard buffer, so it is looked for
// first; poll_key alone would miss it and could block.
int kbhit() {
  if (console().has_pending_scan()) return 1;
  return Machine::current().poll_key() ? 1 : 0;
}

int getch() {
  Console& con = console();
  if (con.has_pending_scan()) return con.take_pending_scan();
  const int word = bioskey(bios::kReadKey);
  const int ch = word & 0xFF;
  // An extended key has character 0: F1, key word 0x3B00, returns 0 now and leaves 0x3B for the
  // next call.
  if (ch == 0) con.set_pending_scan(static_cast<std::uint8_t>(word >> 8));
  return ch;
}

}  // namespace pc
