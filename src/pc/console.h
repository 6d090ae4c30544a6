// The DOS console over video memory: the active window, the cursor in it and
// the current colours, with the text output rules of conio; with the ANSI
// driver loaded, escape sequences in the character output act too.
#pragma once
#include <cstdint>
#include <memory>

#include "pc/ansi_driver.h"
#include "pc/video_memory.h"

namespace pc {

class Console {
 public:
  explicit Console(VideoMemory& video);
  ~Console();

  // Loads the ANSI driver: from now on putch, cputs and cprintf interpret
  // escape sequences, and queries are answered through reply.
  void load_ansi_driver(AnsiDriver::Reply reply);
  bool ansi_loaded() const { return ansi_ != nullptr; }

  // Window and cursor: window coordinates are 1-based from the window's
  // top-left cell. An invalid window, or a position outside it, is ignored.
  void window(int left, int top, int right, int bottom);
  void gotoxy(int x, int y);
  int wherex() const { return x_; }
  int wherey() const { return y_; }

  // Colours: the attribute byte is background * 16 + foreground; bit 7
  // (blink) only comes in through textattr.
  void textcolor(int color);
  void textbackground(int color);
  void textattr(int attribute);
  std::uint8_t attribute() const { return attr_; }

  void clrscr();
  void clreol();
  // Character output at the cursor, through the ANSI driver when it is
  // loaded. Return the character written, as conio does.
  int putch(int c) {
    const auto ch = static_cast<std::uint8_t>(c);
    if (ansi_) {
      put_through_ansi(ch);
    } else {
      teletype(ch);
    }
    return ch;
  }
  int cputs(const char* s);
  // The same past the ANSI driver: the teletype rules alone.
  int putch_direct(int c);
  int cputs_direct(const char* s);
  // Teletype output: BEL, BS, LF and CR act; anything else is a cell. Without
  // wrap a cell written in the last column leaves the cursor there.
  void teletype(std::uint8_t ch, bool wrap = true);

  // Rectangles in 1-based screen coordinates, corners included, two bytes
  // (character, attribute) per cell, row by row. 1 when copied, 0 when the
  // rectangle is not wholly on the screen.
  int gettext(int left, int top, int right, int bottom, void* buffer) const;
  int puttext(int left, int top, int right, int bottom, const void* buffer);

  // getch hands out an extended key in two calls; the scan code waits here.
  void set_pending_scan(std::uint8_t scan) { pending_scan_ = scan; }
  // The waiting scan code, taken; 0 when none.
  std::uint8_t take_pending_scan();
  bool has_pending_scan() const { return pending_scan_ != 0; }

  // The active window, for the ANSI driver.
  WindowRect window_rect() const { return {left_, top_, right_, bottom_}; }
  int width() const { return right_ - left_ + 1; }
  int height() const { return bottom_ - top_ + 1; }
  // The attribute a cell written or blanked now takes: the current colours,
  // or the host's over them while the ANSI driver has them in effect.
  std::uint8_t cell_attribute() const { return ansi_ ? ansi_->attribute(attr_) : attr_; }

 private:
  void line_feed();
  void sync_cursor();
  void put_through_ansi(std::uint8_t ch);
  // teletype() for controls and a glyph at the window's right edge; apart,
  // so that the usual glyph costs little.
  [[gnu::noinline]] void teletype_slowly(std::uint8_t ch, bool wrap);

  VideoMemory& video_;
  // The window, 0-based screen coordinates, inclusive.
  int left_ = 0;
  int top_ = 0;
  int right_ = VideoMemory::kColumns - 1;
  int bottom_ = VideoMemory::kRows - 1;
  int x_ = 1;  // cursor, 1-based in the window
  int y_ = 1;
  std::uint8_t attr_ = 0x07;
  std::uint8_t pending_scan_ = 0;
  std::unique_ptr<AnsiDriver> ansi_;
};

}  // namespace pc
