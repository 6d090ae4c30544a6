// The records a capture log holds between the lines, which hand their bytes
// over on the CPU, and the log's writer: at most `capacity` records of up to
// 16 bytes each. A record that finds the queue full is dropped and its
// bytes counted, and so is every record after it until the writer takes the
// queue, so that what the file misses is one stretch whose place the writer
// can tell. Not thread-safe: the log guards it.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace peripherals {

class CaptureQueue {
 public:
  enum class Direction : std::uint8_t { kIn, kOut };  // into the UART from the line, or out of it
  static constexpr std::size_t kBytesPerRecord = 16;

  struct Record {
    std::uint64_t at_us;  // when its first byte crossed
    std::uint8_t port;    // the log's number for the port
    Direction direction;
    std::uint8_t size;
    std::array<std::uint8_t, kBytesPerRecord> bytes;
  };

  // What was dropped since the writer last took the queue.
  struct Gap {
    std::uint64_t bytes = 0;
    std::uint64_t first_us = 0;
    std::uint64_t last_us = 0;
  };

  explicit CaptureQueue(std::size_t capacity) : capacity_(capacity) {}

  // Fills the newest record while it has room and is of the same port and
  // direction, then adds records of up to 16 bytes, as long as there is room
  // and nothing has been dropped since the last take().
  void push(std::uint8_t port, Direction direction, std::uint64_t at_us, const std::uint8_t* data,
            std::size_t size);
  // Moves the records into `records` (its old contents are dropped), oldest
  // first, and the gap that followed them into `gap`, leaving both empty here.
  void take(std::vector<Record>& records, Gap& gap);

  bool empty() const { return records_.empty() && gap_.bytes == 0; }
  std::size_t size() const { return records_.size(); }

 private:
  void drop(std::uint64_t at_us, std::size_t size);

  const std::size_t capacity_;
  std::vector<Record> records_;
  Gap gap_;
};

}  // namespace peripherals
