// The conio text output rules over video memory.
#include "pc/console.h"
#include "dos/conio.h"

namespace pc {
namespace {

using namespace code;

// Corners are 1-based and inclusive: a single cell passes, a reversed rectangle fails. gettext and
// puttext rely on this so that a row fits their run buffer of kColumns cells.
bool on_screen(int left, int top, int right, int bottom) {
  return left >= 1 && top >= 1 && right <= VideoMemory::kColumns && bottom <= VideoMemory::kRows &&
         left <= right && top <= bottom;
}

}  // namespace

Console::Console(VideoMemory& video) : video_(video) {}
Console::~Console() = default;

void Console::load_ansi_driver(AnsiDriver::Reply reply) {
  ansi_ = std::make_unique<AnsiDriver>(*this, video_, std::move(reply));
}

// The corners become 0-based while the cursor stays 1-based in the window: window(10, 5, 20, 8)
// stores columns 9 to 19, a width of 11. The driver is told last, when the new window and cursor
// are in place.
void Console::window(int left, int top, int right, int bottom) {
  if (!on_screen(left, top, right, bottom)) return;
  left_ = left - 1;
  top_ = top - 1;
  right_ = right - 1;
  bottom_ = bottom - 1;
  x_ = 1;
  y_ = 1;
  sync_cursor();
  if (ansi_) ansi_->window_selected();
}

void Console::gotoxy(int x, int y) {
  if (x < 1 || x > width() || y < 1 || y > height()) return;
  x_ = x;
  y_ = y;
  sync_cursor();
}

void Console::textcolor(int color) {
  // The background and blink bits stay: 0x1F with colour 4 becomes 0x14.
  attr_ = static_cast<std::uint8_t>((attr_ & 0xF0) | (color & 0x0F));
  if (ansi_) ansi_->colors_set();
}

void Console::textbackground(int color) {
  // The mask keeps blink and the foreground; only three bits of the colour count, so 9 acts as 1
  // and 0x07 becomes 0x17.
  attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((color & 0x07) << 4));
  if (ansi_) ansi_->colors_set();
}

void Console::textattr(int attribute) {
  attr_ = static_cast<std::uint8_t>(attribute);
  if (ansi_) ansi_->colors_set();
}

void Console::clrscr() {
  video_.fill(left_, top_, right_, bottom_, Cell{' ', cell_attribute()});
  x_ = 1;
  y_ = 1;
  sync_cursor();
}

// Blanks from the cursor's cell to the window's right edge; the cursor does not move.
void Console::clreol() {
  const int row = top_ + y_ - 1;
  video_.fill(left_ + x_ - 1, row, right_, row, Cell{' ', cell_attribute()});
}

// Needs a loaded driver; putch checks for one before it calls.
void Console::put_through_ansi(std::uint8_t ch) { ansi_->put(ch); }

int Console::putch_direct(int c) {
  const auto ch = static_cast<std::uint8_t>(c);
  teletype(ch);
  return ch;
}

int Console::cputs_direct(const char* s) {
  int last = 0;
  for (; *s != '\0'; ++s) last = putch_direct(static_cast<unsigned char>(*s));
  return last;
}

void Console::teletype(std::uint8_t ch, bool wrap) {
  // The usual character, a glyph within the row: the cell and the cursor go
  // as one change. Everything else takes the long way.
  if (ch != kBell && ch != kBackspace && ch != kLineFeed && ch != kCarriageReturn && x_ < width())
      [[likely]] {
    // Taken before x_ moves on: the glyph goes to the old position, the cursor to column + 1,
    // which x_ < width() keeps inside the window.
    const int column = left_ + x_ - 1;
    const int row = top_ + y_ - 1;
    ++x_;
    video_.put(column, row, Cell{ch, cell_attribute()}, column + 1, row);
    return;
  }
  teletype_slowly(ch, wrap);
}

void Console::teletype_slowly(std::uint8_t ch, bool wrap) {
  switch (ch) {
    // Returns at once, since the cursor has not moved.
    case kBell: video_.ring_bell(); return;
    case kBackspace:
      // Stops at the window's first column and erases nothing.
      if (x_ > 1) --x_;
      break;
    case kLineFeed: line_feed(); break;
    case kCarriageReturn: x_ = 1; break;
    default: {
      const int column = left_ + x_ - 1;
      const int row = top_ + y_ - 1;
      if (x_ < width()) {
        // Within the row, the cell and the cursor go as one change.
        ++x_;
        video_.put(column, row, Cell{ch, cell_attribute()}, column + 1, row);
        return;
      }
      // Last column: with wrap the cursor goes to the next row's start, scrolling if needed;
      // without it, the next glyph overwrites this cell.
      video_.set_cell(column, row, Cell{ch, cell_attribute()});
      if (!wrap) return;
      x_ = 1;
      line_feed();
      break;
    }
  }
  sync_cursor();
}

int Console::cputs(const char* s) {
  int last = 0;
  for (; *s != '\0'; ++s) last = putch(static_cast<unsigned char>(*s));
  return last;
}

int Console::gettext(int left, int top, int right, int bottom, void* buffer) const {
  if (!on_screen(left, top, right, bottom)) return 0;
  auto* out = static_cast<std::uint8_t*>(buffer);
  const int count = right - left + 1;
  Cell run[VideoMemory::kColumns];
  // Rows are 0-based here, so the 1-based bottom serves as the exclusive end.
  for (int row = top - 1; row < bottom; ++row) {
    video_.read_run(left - 1, row, run, count);
    for (int i = 0; i < count; ++i) {
      *out++ = run[i].ch;
      *out++ = run[i].attr;
    }
  }
  return 1;
}

int Console::puttext(int left, int top, int right, int bottom, const void* buffer) {
  if (!on_screen(left, top, right, bottom)) return 0;
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  const int count = right - left + 1;
  Cell run[VideoMemory::kColumns];
  for (int row = top - 1; row < bottom; ++row) {
    for (int i = 0; i < count; ++i) {
      run[i].ch = *in++;
      run[i].attr = *in++;
    }
    video_.write_run(left - 1, row, run, count);
  }
  return 1;
}

std::uint8_t Console::take_pending_scan() {
  // Cleared as it is taken, so the next getch reads a new key.
  std::uint8_t scan = pending_scan_;
  pending_scan_ = 0;
  return scan;
}

void Console::line_feed() {
  // The column is kept; on the bottom row the text moves up instead of the cursor.
  if (y_ < height()) {
    ++y_;
  } else {
    // Only the window scrolls; the rest of the screen stays as it is.
    video_.scroll_up(left_, top_, right_, bottom_, cell_attribute());
  }
}

// The origin is 0-based and the cursor 1-based, hence the -1: left_ 9 with x_ 1 is screen column
// 9.
void Console::sync_cursor() { video_.set_cursor(left_ + x_ - 1, top_ + y_ - 1); }

}  // namespace pc
