// WINDOW: the scrollback viewer and the store's reset.
#include <cstring>

#include "dos/bios.h"
#include "dos/conio.h"
#include "screen/buffers.h"
#include "screen/window.h"
#include "serial/async.h"

namespace program {

namespace {

constexpr std::uint16_t kRowMask = kRedisplayRows - 1;
constexpr std::uint8_t kViewerCellAttr = 0x17;  // light grey on blue
constexpr int kViewerTextColor = pc::color::kWhite;
constexpr int kViewerBackground = pc::color::kBlue;
constexpr int kRbufRows = sizeof rbuf / (2 * kRedisplayColumns);

constexpr int kEsc = pc::code::kEscape;

std::uint16_t row_before(std::uint16_t row) { return (row - 1) & kRowMask; }

// text nullptr: a blank row.
void put_row_in_rbuf(int image_row, const char* text) {
  std::uint8_t* cell = rbuf + image_row * 2 * kRedisplayColumns;
  for (int column = 0; column < kRedisplayColumns; ++column) {
    *cell++ = text ? static_cast<std::uint8_t>(text[column]) : ' ';
    *cell++ = kViewerCellAttr;
  }
}

}  // namespace

void reset_redisplay_buffer() { std::memset(redisplaybuf, ' ', sizeof redisplaybuf); }

void do_redisplay(int level) {
  set_active_window(level);
  pc::textcolor(kViewerTextColor);
  pc::textbackground(kViewerBackground);
  std::uint16_t head = show_redisplay_page(redisplayptr, 0, lines);
  for (;;) {
    while (!pc::kbhit()) {
    }
    int key = pc::getch();
    if (key == kEsc) break;
    if (key != 0) continue;
    switch (pc::getch()) {
      case pc::scan::kUp: head = show_redisplay_page(head, -1, lines); break;
      case pc::scan::kPgUp: head = show_redisplay_page(head, -lines, lines); break;
      case pc::scan::kDown: head = show_redisplay_page(head, 1, lines); break;
      case pc::scan::kPgDn: head = show_redisplay_page(head, lines, lines); break;
      default: break;
    }
  }
  set_active_window(level);
}

std::uint16_t show_redisplay_page(std::uint16_t head, std::int16_t inc, std::int16_t size) {
  pc::clrscr();  // also puts the cursor at (1, 1)

  if (inc < 0) {
    for (int step = 0; step < -inc; ++step) head = row_before(head);
  } else {
    for (int step = 0; step < inc && head != redisplayptr; ++step) head = wrap(head, kRowMask);
  }

  std::uint16_t tail = row_before(head);
  for (int step = 0; step < size && tail != redisplayptr; ++step) tail = row_before(tail);

  // The image holds at most size + 1 rows (the last, row head, is only shown
  // when the walk stopped early) and never more than rbuf has room for.
  int built = 0;
  std::uint16_t row = tail;
  do {
    row = wrap(row, kRowMask);
    put_row_in_rbuf(built++, redisplaybuf[row]);
  } while (row != head && built < kRbufRows);

  // Far back, fewer rows exist than the page holds: blank the rest rather
  // than show what an earlier page left there.
  for (int image_row = built; image_row < size && image_row < kRbufRows; ++image_row)
    put_row_in_rbuf(image_row, nullptr);

  pc::puttext(xmin, ymin, xmax, ymax, rbuf);
  return head;
}

}  // namespace program
