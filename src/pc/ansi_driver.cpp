// What each escape sequence does to the console.
#include "pc/ansi_driver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dos/conio.h"
#include "pc/console.h"
#include "pc/video_memory.h"

namespace pc {
namespace {

// A count parameter: missing or 0 means 1.
int count_of(const AnsiSequence& s) { return std::max(s.param(0), 1); }

constexpr int kTabWidth = 8;
constexpr int kAutowrapMode = 7;       // ESC [ ? 7 h, ESC [ = 7 h
constexpr int kIceColorsMode = 33;     // ESC [ ? 33 h: bit 7 is a bright background
constexpr int kScreenSizeQuery = 255;  // ESC [ 255 n, answered with the far corner

// ESC [ ? 1 ; 0 c: a VT100 with no options, all a plain ANSI terminal claims.
constexpr const char* kDeviceAttributes = "\x1b[?1;0c";
constexpr const char* kStatusOk = "\x1b[0n";

}  // namespace

// Selecting at once gives active() a real rectangle before the first byte arrives, so the console
// must already be able to report its window.
AnsiDriver::AnsiDriver(Console& console, VideoMemory& video, Reply reply)
    : console_(console), video_(video), reply_(std::move(reply)) {
  window_selected();
}

// Finds the context with the console's current rectangle or takes one over. Drawing code reads its
// offsets from that context, so this has to run after each change of window.
void AnsiDriver::window_selected() {
  const WindowRect rect = console_.window_rect();
  int chosen = -1;
  for (int i = 0; i < kWindows; ++i) {
    if (contexts_[i].used && contexts_[i].rect == rect) chosen = i;
  }
  if (chosen < 0) {
    chosen = 0;
    for (int i = 1; i < kWindows; ++i) {
      // Unused slots still have last_selected 0, while selections start at 1, so they are taken
      // before any remembered window is forgotten.
      if (contexts_[i].last_selected < contexts_[chosen].last_selected) chosen = i;
    }
    // A full reset, so the new window inherits no half-read sequence, colours, saved cursor or
    // autowrap setting from the old one.
    contexts_[chosen] = Context{};
    contexts_[chosen].rect = rect;
    contexts_[chosen].used = true;
  }
  contexts_[chosen].last_selected = ++selections_;
  active_ = chosen;
  host_colors_in_effect_ = true;
}

std::uint8_t AnsiDriver::attribute(std::uint8_t own) const {
  return host_colors_in_effect_ ? active().rendition.attribute(own) : own;
}

// The parser calls back into text(), control() or escape() once it knows what the byte belongs to;
// a byte in mid-sequence may cause no call at all.
void AnsiDriver::put(std::uint8_t byte) { active().parser.feed(byte, *this); }

void AnsiDriver::text(std::uint8_t byte) {
  if (byte == code::kTab) {
    // To the next of columns 9, 17, 25, ..., not past the last column.
    const int stop = (console_.wherex() - 1) / kTabWidth * kTabWidth + kTabWidth + 1;
    // From column 8 the stop is 9, from column 9 it is 17; from column 80 it would be 81, which
    // cursor_to() pulls back to the edge.
    cursor_to(stop, console_.wherey());
    return;
  }
  console_.teletype(byte, active().autowrap);
}

// One sequence may set several modes. Autowrap belongs to the active window and is accepted after
// either marker; bright backgrounds need '?' and are set in the video memory all windows share.
void AnsiDriver::set_mode(const AnsiSequence& s) {
  const bool on = s.final == 'h';
  for (int i = 0; i < s.count; ++i) {
    if (s.params[i] == kAutowrapMode) active().autowrap = on;
    if (s.params[i] == kIceColorsMode && s.marker == '?') video_.set_bright_backgrounds(on);
  }
}

void AnsiDriver::escape(char final) {
  if (final == '7') save_cursor();
  if (final == '8') restore_cursor();
  // Every other escape sequence does nothing on this console.
}

void AnsiDriver::control(const AnsiSequence& s) {
  if (s.has_intermediates) return;  // other terminals' sequences
  if (s.marker == '?' || s.marker == '=') {
    // Autowrap and iCE colours; other private modes (bash's ESC [ ? 2004 h)
    // belong to other terminals.
    if (s.final == 'h' || s.final == 'l') set_mode(s);
    return;
  }
  if (s.marker != 0) return;
  const int x = console_.wherex();
  const int y = console_.wherey();
  // Only for commands where 0 means 1. Erasing and reports read param(0) directly, because there 0
  // is a choice of its own.
  const int n = count_of(s);
  switch (s.final) {
    case 'A': cursor_to(x, y - n); break;
    case 'B': cursor_to(x, y + n); break;
    case 'C': cursor_to(x + n, y); break;
    case 'D': cursor_to(x - n, y); break;
    case 'H':
    // The row comes first: ESC [ 5 ; 10 H moves to x 10, y 5.
    case 'f': cursor_to(std::max(s.param(1), 1), std::max(s.param(0), 1)); break;
    case 'G': cursor_to(n, y); break;
    case 'd': cursor_to(x, n); break;
    case 's':
      if (s.count == 0) save_cursor();
      break;
    case 'u':
      if (s.count == 0) restore_cursor();
      break;
    case 'J': erase_display(s.param(0)); break;
    case 'K': erase_line(s.param(0)); break;
    case '@': insert_cells(n); break;
    case 'P': delete_cells(n); break;
    case 'L': insert_lines(n); break;
    case 'M': delete_lines(n); break;
    case 'm':
      active().rendition.select(s);
      // Puts the host's colours back in force even if the program had set its own since the window
      // was selected.
      host_colors_in_effect_ = true;
      break;
    case 'n':
    case 'c': report(s); break;
    default: break;  // well formed, and nothing to do here
  }
}

// Moves past an edge stop there and never scroll.
void AnsiDriver::cursor_to(int x, int y) {
  console_.gotoxy(std::clamp(x, 1, console_.width()), std::clamp(y, 1, console_.height()));
}

// The position is kept per window and starts as 1, 1, so a restore without a save goes to the top
// left corner.
void AnsiDriver::save_cursor() {
  active().saved_x = console_.wherex();
  active().saved_y = console_.wherey();
}

void AnsiDriver::restore_cursor() { cursor_to(active().saved_x, active().saved_y); }

// Window coordinates count from 1 and the rectangle from 0, hence the - 1: row 1 of a window with
// top 24 is screen row 24.
void AnsiDriver::blank(int y, int x1, int x2) {
  if (x1 > x2) return;
  const WindowRect& w = active().rect;
  const int row = w.top + y - 1;
  video_.fill(w.left + x1 - 1, row, w.left + x2 - 1, row, Cell{' ', console_.cell_attribute()});
}

// Mode 0 erases from the cursor to the end, 1 from the start through the cursor, both including
// the cursor's cell. Only mode 2 moves the cursor.
void AnsiDriver::erase_display(int mode) {
  const int x = console_.wherex();
  const int y = console_.wherey();
  const int width = console_.width();
  const int height = console_.height();
  switch (mode) {
    case 0:
      blank(y, x, width);
      for (int row = y + 1; row <= height; ++row) blank(row, 1, width);
      break;
    case 1:
      for (int row = 1; row < y; ++row) blank(row, 1, width);
      blank(y, 1, x);
      break;
    case 2:
      for (int row = 1; row <= height; ++row) blank(row, 1, width);
      cursor_to(1, 1);
      break;
    default: break;
  }
}

void AnsiDriver::erase_line(int mode) {
  const int x = console_.wherex();
  const int y = console_.wherey();
  switch (mode) {
    case 0: blank(y, x, console_.width()); break;
    case 1: blank(y, 1, x); break;
    case 2: blank(y, 1, console_.width()); break;
    default: break;
  }
}

void AnsiDriver::insert_cells(int n) {
  const WindowRect& w = active().rect;
  const int x = console_.wherex();
  const int row = w.top + console_.wherey() - 1;
  const int span = console_.width() - x + 1;  // cells from the cursor to the edge
  // Without this limit span - n would go negative. At column 78 of 80, a count of 5 becomes 3:
  // nothing is moved and three cells are blanked.
  n = std::min(n, span);
  Cell run[VideoMemory::kColumns];
  // Going through a buffer keeps the overlapping ranges intact. At column 10 of 80 with n 2,
  // columns 10 to 78 move to 12 to 80, and 10 and 11 are blanked.
  video_.read_run(w.left + x - 1, row, run, span - n);
  video_.write_run(w.left + x - 1 + n, row, run, span - n);
  blank(console_.wherey(), x, x + n - 1);
}

// The mirror of insert_cells(): at column 10 of 80 with n 2, columns 12 to 80 move to 10 to 78,
// and 79 and 80 are blanked.
void AnsiDriver::delete_cells(int n) {
  const WindowRect& w = active().rect;
  const int x = console_.wherex();
  const int row = w.top + console_.wherey() - 1;
  const int span = console_.width() - x + 1;
  n = std::min(n, span);
  Cell run[VideoMemory::kColumns];
  video_.read_run(w.left + x - 1 + n, row, run, span - n);
  video_.write_run(w.left + x - 1, row, run, span - n);
  blank(console_.wherey(), console_.width() - n + 1, console_.width());
}

void AnsiDriver::copy_row(int from_y, int to_y) {
  const WindowRect& w = active().rect;
  Cell run[VideoMemory::kColumns];
  video_.read_run(w.left, w.top + from_y - 1, run, console_.width());
  video_.write_run(w.left, w.top + to_y - 1, run, console_.width());
}

void AnsiDriver::insert_lines(int n) {
  const int y = console_.wherey();
  const int height = console_.height();
  n = std::min(n, height - y + 1);
  // Bottom up, so each row is read before it is overwritten. With height 24, y 5 and n 3, row 24
  // takes row 21 and so on up to row 8 taking row 5; rows 5 to 7 are then blanked.
  for (int row = height; row >= y + n; --row) copy_row(row - n, row);
  for (int row = y; row < y + n; ++row) blank(row, 1, console_.width());
  cursor_to(1, y);
}

void AnsiDriver::delete_lines(int n) {
  const int y = console_.wherey();
  const int height = console_.height();
  n = std::min(n, height - y + 1);
  // Top down for the same reason, as rows now move up: with height 24, y 5 and n 3, row 5 takes
  // row 8, row 21 takes row 24, and rows 22 to 24 are blanked.
  for (int row = y; row + n <= height; ++row) copy_row(row + n, row);
  for (int row = height - n + 1; row <= height; ++row) blank(row, 1, console_.width());
  cursor_to(1, y);
}

// Queries with other parameters get no answer. Those with a private marker never get here, as
// control() has already returned.
void AnsiDriver::report(const AnsiSequence& s) {
  if (s.final == 'c') {
    if (s.param(0) == 0) send(kDeviceAttributes);
    return;
  }
  if (s.param(0) == 5) {
    send(kStatusOk);
  } else if (s.param(0) == 6 || s.param(0) == kScreenSizeQuery) {
    // ESC [ 255 n asks where the far corner is: the window's size.
    const bool size = s.param(0) == kScreenSizeQuery;
    char position[16];
    std::snprintf(position, sizeof position, "\x1b[%d;%dR",
                  size ? console_.height() : console_.wherey(),
                  size ? console_.width() : console_.wherex());
    send(position);
  }
}

// The reply hook may be empty, and then queries go unanswered. The length leaves out the
// terminating NUL.
void AnsiDriver::send(const char* text) {
  if (reply_) reply_(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text));
}

}  // namespace pc
