// The 80 x 25 colour text screen: one character (code page 437) and one
// attribute byte (background * 16 + foreground) per cell, and the hardware
// cursor. Written by the CPU through the console and read by the display
// without a lock: every change bumps a version, per row and for the whole
// screen, and the display copies the rows whose version moved.
#pragma once
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>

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

  // Blank, light grey on black, the cursor at the top left.
  VideoMemory();

  // What one reader has seen: the screen as of its last take, and the
  // versions it was taken at.
  struct Snapshot {
    std::array<Cell, kCells> cells{};
    int cursor_column = 0;         // 0-based screen column
    int cursor_row = 0;            // 0-based screen row
    std::uint32_t dirty_rows = 0;  // bit r: row r changed since the last take
    std::uint64_t bells = 0;       // bells rung so far
    // Bit 7 of an attribute is the bright half of the background, not blink.
    bool bright_backgrounds = false;
    // The reader's bookkeeping: the screen's and each row's version taken.
    std::uint64_t version = 0;
    std::array<std::uint64_t, kRows> row_versions{};
  };

  // Writer side: one thread at a time (the CPU). Coordinates are 0-based
  // screen positions; out-of-range writes are ignored.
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
  // A character written where the cursor was and the cursor moved on: the
  // console's usual step, as one change.
  void put(int column, int row, Cell cell, int cursor_column, int cursor_row);
  void ring_bell();
  // What bit 7 of an attribute means, as the video adapter's blink enable
  // sets it: blink (the default) or a bright background. A change shows on
  // every row.
  void set_bright_backgrounds(bool on);

  // Reader side, on any thread. Copies into snapshot the rows changed since
  // it was last taken (a fresh snapshot: all of them), the cursor and the
  // bell count; false when nothing it shows changed at all. A row the writer
  // changes while it is copied is copied again by the next take.
  bool take_changes(Snapshot& snapshot);
  // Asks for the listener to be called at the next change: true when it
  // will be, false when the screen has changed since snapshot was taken (take
  // it now). After a true the listener is called once, at the first change;
  // after a false it may be called once too.
  bool listen_for_changes(const Snapshot& snapshot);
  // The listener runs on the writer's thread, without anything held, so it
  // may take; it must be cheap. Set it before the writer starts.
  void set_change_listener(std::function<void()> listener);

 private:
  static constexpr std::uint16_t pack(Cell cell) {
    return static_cast<std::uint16_t>(cell.attr << 8 | cell.ch);
  }
  static constexpr Cell unpack(std::uint16_t word) {
    return Cell{static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8)};
  }
  static constexpr std::uint32_t pack_cursor(int column, int row) {
    return static_cast<std::uint32_t>(row) << 8 | static_cast<std::uint32_t>(column);
  }
  // Where a screen row's cells start: a scroll the width of the screen moves
  // rows, not cells.
  int row_start(int row) const { return rows_[row].load(std::memory_order_relaxed) * kColumns; }
  void store(int index, Cell cell) { cells_[index].store(pack(cell), std::memory_order_relaxed); }
  // Stores the cell unless it is there already; whether it was not.
  bool store_changed(int index, Cell cell) {
    std::atomic<std::uint16_t>& at = cells_[static_cast<std::size_t>(index)];
    const std::uint16_t word = pack(cell);
    if (at.load(std::memory_order_relaxed) == word) return false;
    at.store(word, std::memory_order_relaxed);
    return true;
  }
  Cell load(int index) const { return unpack(cells_[index].load(std::memory_order_relaxed)); }
  // After the writer's stores: gives rows top..bottom (none when top >
  // bottom) and the screen a new version, and calls a listener that asked.
  // Inline: a console's every character comes this way. Only the writer
  // stores the versions, so no read-modify-write is needed; release: a
  // reader that sees a row's new version sees the cells before it.
  void publish(int top, int bottom) {
    const std::uint64_t version = version_.load(std::memory_order_relaxed) + 1;
    for (int row = top; row <= bottom; ++row) {
      row_versions_[static_cast<std::size_t>(row)].store(version, std::memory_order_release);
    }
    announce(version);
  }
  // The screen's new version, stored after the rows' (the reader's rule),
  // and the listener called if it asked.
  void announce(std::uint64_t version);

  // Written by the writer only; atomics so that the reader may copy while it
  // writes. A cell is attr << 8 | ch; the cursor row << 8 | column.
  std::array<std::atomic<std::uint16_t>, kCells> cells_;
  std::array<std::atomic<std::uint8_t>, kRows> rows_;  // screen row -> row of cells_
  std::array<std::atomic<std::uint64_t>, kRows> row_versions_;
  std::atomic<std::uint32_t> cursor_{0};
  std::atomic<std::uint64_t> bells_{0};
  std::atomic<bool> bright_backgrounds_{false};
  std::atomic<std::uint64_t> version_{1};
  // Set by the reader, cleared by the writer when it calls the listener.
  alignas(64) std::atomic<bool> listening_{false};
  std::function<void()> listener_;
};

}  // namespace pc
