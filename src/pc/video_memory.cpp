// Video memory: the cell grid, cursor and bell count shared by the CPU and the
// display, with per-row dirty marks so the display copies only what changed.
#include "pc/video_memory.h"

#include <algorithm>

namespace pc {
namespace {

constexpr std::uint32_t kAllRows = (1u << VideoMemory::kRows) - 1;

bool on_screen(int column, int row) {
  return column >= 0 && column < VideoMemory::kColumns && row >= 0 && row < VideoMemory::kRows;
}

std::uint32_t row_bits(int top, int bottom) {
  // Rows top..bottom inclusive; callers have clipped them to the screen.
  return ((1u << (bottom + 1)) - 1) & ~((1u << top) - 1);
}

// Cuts an inclusive rectangle to the screen; false when nothing is left.
bool clip(int& left, int& top, int& right, int& bottom) {
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, VideoMemory::kColumns - 1);
  bottom = std::min(bottom, VideoMemory::kRows - 1);
  return left <= right && top <= bottom;
}

}  // namespace

Cell VideoMemory::cell(int column, int row) const {
  if (!on_screen(column, row)) return Cell{};
  MutexLock lock(mutex_);
  return cells_[row * kColumns + column];
}

void VideoMemory::set_cell(int column, int row, Cell cell) {
  if (!on_screen(column, row)) return;
  bool notify;
  {
    MutexLock lock(mutex_);
    Cell& target = cells_[row * kColumns + column];
    if (target == cell) return;
    target = cell;
    notify = changed_locked(1u << row);
  }
  if (notify) listener_();
}

void VideoMemory::write_run(int column, int row, const Cell* cells, int count) {
  if (row < 0 || row >= kRows) return;
  int first = std::max(column, 0);
  int last = std::min(column + count, kColumns);  // one past
  if (first >= last) return;
  bool notify;
  {
    MutexLock lock(mutex_);
    std::copy(cells + (first - column), cells + (last - column),
              cells_.begin() + row * kColumns + first);
    notify = changed_locked(1u << row);
  }
  if (notify) listener_();
}

void VideoMemory::read_run(int column, int row, Cell* cells, int count) const {
  if (row < 0 || row >= kRows) return;
  int first = std::max(column, 0);
  int last = std::min(column + count, kColumns);
  if (first >= last) return;
  MutexLock lock(mutex_);
  std::copy(cells_.begin() + row * kColumns + first, cells_.begin() + row * kColumns + last,
            cells + (first - column));
}

void VideoMemory::scroll_up(int left, int top, int right, int bottom, std::uint8_t attr) {
  if (!clip(left, top, right, bottom)) return;
  bool notify;
  {
    MutexLock lock(mutex_);
    auto row_start = [&](int row)
                         REQUIRES(mutex_) { return cells_.begin() + row * kColumns + left; };
    const int width = right - left + 1;
    for (int row = top; row < bottom; ++row) {
      std::copy(row_start(row + 1), row_start(row + 1) + width, row_start(row));
    }
    std::fill(row_start(bottom), row_start(bottom) + width, Cell{' ', attr});
    notify = changed_locked(row_bits(top, bottom));
  }
  if (notify) listener_();
}

void VideoMemory::fill(int left, int top, int right, int bottom, Cell cell) {
  if (!clip(left, top, right, bottom)) return;
  bool notify;
  {
    MutexLock lock(mutex_);
    for (int row = top; row <= bottom; ++row) {
      auto start = cells_.begin() + row * kColumns + left;
      std::fill(start, start + (right - left + 1), cell);
    }
    notify = changed_locked(row_bits(top, bottom));
  }
  if (notify) listener_();
}

void VideoMemory::set_cursor(int column, int row) {
  if (!on_screen(column, row)) return;
  const std::uint32_t packed = pack_cursor(column, row);
  if (cursor_.load(std::memory_order_relaxed) == packed) return;
  cursor_.store(packed, std::memory_order_relaxed);
  cursor_moved_.store(true);
  notify_reader();
}

void VideoMemory::notify_reader() {
  if (listener_ && !reader_notified_.exchange(true)) listener_();
}

void VideoMemory::ring_bell() {
  bool notify;
  {
    MutexLock lock(mutex_);
    ++bells_;
    bell_rung_ = true;
    notify = changed_locked(0);
  }
  if (notify) listener_();
}

bool VideoMemory::take_changes(Snapshot& snapshot) {
  // Re-armed before anything is read: a change made from here on is either
  // in this take or tells the listener again.
  reader_notified_.store(false);
  const bool cursor_moved = cursor_moved_.exchange(false);
  const std::uint32_t cursor = cursor_.load(std::memory_order_relaxed);
  snapshot.cursor_column = static_cast<int>(cursor & 0xFF);
  snapshot.cursor_row = static_cast<int>(cursor >> 8);
  MutexLock lock(mutex_);
  snapshot.bells = bells_;
  snapshot.dirty_rows = dirty_rows_;
  const bool any = dirty_rows_ != 0 || cursor_moved || bell_rung_;
  for (int row = 0; row < kRows; ++row) {
    if (dirty_rows_ & (1u << row)) {
      auto start = cells_.begin() + row * kColumns;
      std::copy(start, start + kColumns, snapshot.cells.begin() + row * kColumns);
    }
  }
  dirty_rows_ = 0;
  bell_rung_ = false;
  return any;
}

void VideoMemory::set_change_listener(std::function<void()> listener) {
  MutexLock lock(mutex_);
  listener_ = std::move(listener);
}

bool VideoMemory::changed_locked(std::uint32_t rows) {
  dirty_rows_ |= rows & kAllRows;
  // Only the first change after a take wakes the reader: a flood of writes
  // costs one wake-up, and the take that follows sees all of them.
  return listener_ && !reader_notified_.exchange(true);
}

}  // namespace pc
