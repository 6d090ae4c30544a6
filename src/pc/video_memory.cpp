// Video memory: the cell grid, cursor and bell count shared by the CPU and the
// display, with a version per row so the display copies only what changed.
#include "pc/video_memory.h"

#include <algorithm>

namespace pc {
namespace {

bool on_screen(int column, int row) {
  return static_cast<unsigned>(column) < unsigned{VideoMemory::kColumns} &&
         static_cast<unsigned>(row) < unsigned{VideoMemory::kRows};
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

VideoMemory::VideoMemory() {
  for (auto& cell : cells_) cell.store(pack(Cell{}), std::memory_order_relaxed);
  for (int row = 0; row < kRows; ++row) {
    rows_[row].store(static_cast<std::uint8_t>(row), std::memory_order_relaxed);
  }
  // Ahead of a fresh snapshot's 0: its first take copies every row.
  for (auto& version : row_versions_) version.store(1, std::memory_order_relaxed);
}

Cell VideoMemory::cell(int column, int row) const {
  if (!on_screen(column, row)) return Cell{};
  return load(row_start(row) + column);
}

void VideoMemory::set_cell(int column, int row, Cell cell) {
  if (!on_screen(column, row)) return;
  if (!store_changed(row_start(row) + column, cell)) return;
  publish(row, row);
}

void VideoMemory::write_run(int column, int row, const Cell* cells, int count) {
  if (row < 0 || row >= kRows) return;
  const int first = std::max(column, 0);
  const int last = std::min(column + count, kColumns);  // one past
  if (first >= last) return;
  const int start = row_start(row);
  for (int at = first; at < last; ++at) store(start + at, cells[at - column]);
  publish(row, row);
}

void VideoMemory::read_run(int column, int row, Cell* cells, int count) const {
  if (row < 0 || row >= kRows) return;
  const int first = std::max(column, 0);
  const int last = std::min(column + count, kColumns);
  const int start = row_start(row);
  for (int at = first; at < last; ++at) cells[at - column] = load(start + at);
}

void VideoMemory::scroll_up(int left, int top, int right, int bottom, std::uint8_t attr) {
  if (!clip(left, top, right, bottom)) return;
  if (left == 0 && right == kColumns - 1) {
    // The rows move up and the top one's cells become the bottom row.
    const std::uint8_t freed = rows_[top].load(std::memory_order_relaxed);
    for (int row = top; row < bottom; ++row) {
      rows_[row].store(rows_[row + 1].load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    rows_[bottom].store(freed, std::memory_order_relaxed);
  } else {
    for (int row = top; row < bottom; ++row) {
      const int to = row_start(row);
      const int from = row_start(row + 1);
      for (int column = left; column <= right; ++column) store(to + column, load(from + column));
    }
  }
  const int blank = row_start(bottom);
  for (int column = left; column <= right; ++column) store(blank + column, {' ', attr});
  publish(top, bottom);
}

void VideoMemory::fill(int left, int top, int right, int bottom, Cell cell) {
  if (!clip(left, top, right, bottom)) return;
  for (int row = top; row <= bottom; ++row) {
    const int start = row_start(row);
    for (int column = left; column <= right; ++column) store(start + column, cell);
  }
  publish(top, bottom);
}

void VideoMemory::set_cursor(int column, int row) {
  if (!on_screen(column, row)) return;
  const std::uint32_t packed = pack_cursor(column, row);
  if (cursor_.load(std::memory_order_relaxed) == packed) return;
  cursor_.store(packed, std::memory_order_relaxed);
  publish(1, 0);
}

void VideoMemory::put(int column, int row, Cell cell, int cursor_column, int cursor_row) {
  if (!on_screen(column, row) || !on_screen(cursor_column, cursor_row)) {
    set_cell(column, row, cell);
    set_cursor(cursor_column, cursor_row);
    return;
  }
  const bool cell_changed = store_changed(row_start(row) + column, cell);
  const std::uint32_t cursor = pack_cursor(cursor_column, cursor_row);
  const bool cursor_moved = cursor_.load(std::memory_order_relaxed) != cursor;
  if (cursor_moved) cursor_.store(cursor, std::memory_order_relaxed);
  if (cell_changed) {
    publish(row, row);
  } else if (cursor_moved) {
    publish(1, 0);
  }
}

void VideoMemory::ring_bell() {
  bells_.store(bells_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
  publish(1, 0);
}

void VideoMemory::set_bright_backgrounds(bool on) {
  if (bright_backgrounds_.load(std::memory_order_relaxed) == on) return;
  bright_backgrounds_.store(on, std::memory_order_relaxed);
  publish(0, kRows - 1);  // a take that sees the rows' versions sees the mode
}

void VideoMemory::announce(std::uint64_t version) {
  // The version and listening_ are each stored by one side and then the other
  // loaded (sequentially consistent on both): either this load sees a reader
  // that asked to hear, or that reader's check sees this version and takes.
  version_.store(version, std::memory_order_seq_cst);
  if (listening_.load(std::memory_order_seq_cst) && listening_.exchange(false) && listener_)
      [[unlikely]] {
    listener_();
  }
}

bool VideoMemory::take_changes(Snapshot& snapshot) {
  // Acquire: what was written before this version is in the copy below.
  snapshot.version = version_.load(std::memory_order_acquire);
  bool any = false;
  const std::uint32_t cursor = cursor_.load(std::memory_order_relaxed);
  const int cursor_column = static_cast<int>(cursor & 0xFF);
  const int cursor_row = static_cast<int>(cursor >> 8);
  if (cursor_column != snapshot.cursor_column || cursor_row != snapshot.cursor_row) {
    snapshot.cursor_column = cursor_column;
    snapshot.cursor_row = cursor_row;
    any = true;
  }
  const std::uint64_t bells = bells_.load(std::memory_order_relaxed);
  if (bells != snapshot.bells) {
    snapshot.bells = bells;
    any = true;
  }
  snapshot.dirty_rows = 0;
  for (int row = 0; row < kRows; ++row) {
    // The row's version is read before its cells: a write that lands during
    // the copy leaves a newer version behind, and the next take copies again.
    const std::uint64_t version = row_versions_[row].load(std::memory_order_acquire);
    if (version == snapshot.row_versions[row]) continue;
    snapshot.row_versions[row] = version;
    snapshot.dirty_rows |= 1u << row;
    const int start = row_start(row);
    for (int column = 0; column < kColumns; ++column) {
      snapshot.cells[row * kColumns + column] = load(start + column);
    }
  }
  snapshot.bright_backgrounds = bright_backgrounds_.load(std::memory_order_relaxed);
  return any || snapshot.dirty_rows != 0;
}

bool VideoMemory::listen_for_changes(const Snapshot& snapshot) {
  listening_.store(true, std::memory_order_seq_cst);
  if (version_.load(std::memory_order_seq_cst) == snapshot.version) return true;
  // Changed after the take: the caller takes again. A writer that got in
  // first has called the listener once more than needed, which is harmless.
  listening_.store(false, std::memory_order_relaxed);
  return false;
}

void VideoMemory::set_change_listener(std::function<void()> listener) {
  listener_ = std::move(listener);
}

}  // namespace pc
