// The capture log's bounded queue.
#include "peripherals/capture/capture_queue.h"

#include <algorithm>

namespace peripherals {

// Packs incoming bytes into records of up to 16 and hands them over in bulk. push() tops up the
// newest record, then appends records until the capacity is reached, where drop() opens a gap.
// While that gap is open, push() adds to its count alone, until take() empties both.
void CaptureQueue::push(std::uint8_t port, Direction direction, std::uint64_t at_us,
                        const std::uint8_t* data, std::size_t size) {
  std::size_t at = 0;
  if (gap_.bytes == 0 && !records_.empty()) {
    Record& last = records_.back();
    if (last.port == port && last.direction == direction && last.size < kBytesPerRecord) {
      // With 10 bytes held and 20 arriving, 6 go here and 14 into a new record; the topped-up
      // record keeps its earlier time.
      const std::size_t n = std::min(kBytesPerRecord - last.size, size);
      std::copy_n(data, n, last.bytes.begin() + last.size);
      last.size = static_cast<std::uint8_t>(last.size + n);
      at = n;
    }
  }
  while (at < size) {
    if (gap_.bytes != 0 || records_.size() >= capacity_) {
      drop(at_us, size - at);
      return;
    }
    const std::size_t n = std::min(kBytesPerRecord, size - at);
    Record& record =
        records_.emplace_back(Record{at_us, port, direction, static_cast<std::uint8_t>(n), {}});
    std::copy_n(data + at, n, record.bytes.begin());
    at += n;
  }
}

void CaptureQueue::take(std::vector<Record>& records, Gap& gap) {
  records.clear();
  // The writer's emptied vector comes back here with its room.
  records.swap(records_);
  gap = gap_;
  gap_ = {};
}

void CaptureQueue::drop(std::uint64_t at_us, std::size_t size) {
  if (gap_.bytes == 0) gap_.first_us = at_us;
  gap_.last_us = at_us;
  gap_.bytes += size;
}

}  // namespace peripherals
