// The 80 x 25 colour text screen: one character (code page 437) and one
// attribute byte (background * 16 + foreground) per cell, and the hardware
// cursor. Written by the CPU through the console, read by the display, under
// one short lock with a dirty mark per row.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

#include "pc/mutex.h"
#include "pc/thread_annotations.h"

namespace pc {

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attr = 0x07;
  bool operator==(const Cell&) const = default;
};

class VideoMemory {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 25;
  static constexpr int kCells = kColumns * kRows;

  struct Snapshot {
    std::array<Cell, kCells> cells{};
    int cursor_column = 0;         // 0-based screen column
    int cursor_row = 0;            // 0-based screen row
    std::uint32_t dirty_rows = 0;  // bit r: row r changed since the last take
    std::uint64_t bells = 0;       // bells rung so far
  };

  // CPU side. Coordinates are 0-based screen positions; out-of-range writes
  // are ignored.
  Cell cell(int column, int row) const;
  void set_cell(int column, int row, Cell cell);
  // Copies a run of cells on one row (a rectangle transfer is a run per row).
  void write_run(int column, int row, const Cell* cells, int count);
  void read_run(int column, int row, Cell* cells, int count) const;
  // Scrolls the rectangle (inclusive, 0-based) up one row and blanks the
  // bottom row with attr.
  void scroll_up(int left, int top, int right, int bottom, std::uint8_t attr);
  void fill(int left, int top, int right, int bottom, Cell cell);
  void set_cursor(int column, int row);
  void ring_bell();

  // Display side: copies the rows changed since the last call into snapshot
  // (cursor and bell count always), clears the marks; false when nothing
  // changed at all.
  bool take_changes(Snapshot& snapshot);
  // Called on the writer's thread after a change when the reader has taken
  // everything before it; the display uses it to wake up. Must be cheap. It
  // runs without the lock held, so it may call take_changes; set it before the
  // writer starts.
  void set_change_listener(std::function<void()> listener);

 private:
  // Marks rows dirty; true when the listener is to be told (after unlocking).
  bool changed_locked(std::uint32_t rows) REQUIRES(mutex_);

  // The cursor moves after every character the console writes, so it is kept
  // outside the lock: row << 8 | column, written by the CPU only.
  static constexpr std::uint32_t pack_cursor(int column, int row) {
    return static_cast<std::uint32_t>(row) << 8 | static_cast<std::uint32_t>(column);
  }
  // Tells the listener unless it has been told since the last take.
  void notify_reader();

  mutable Mutex mutex_;
  std::array<Cell, kCells> cells_ GUARDED_BY(mutex_){};
  std::atomic<std::uint32_t> cursor_{0};
  std::atomic<bool> cursor_moved_{true};
  std::uint32_t dirty_rows_ GUARDED_BY(mutex_) = (1u << kRows) - 1;
  std::uint64_t bells_ GUARDED_BY(mutex_) = 0;
  bool bell_rung_ GUARDED_BY(mutex_) = false;
  std::atomic<bool> reader_notified_{false};
  std::function<void()> listener_;
};

}  // namespace pc
