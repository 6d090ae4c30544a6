// The capture log's queue at its bound: what does not fit is dropped and
// counted, every record after it too until the writer takes the queue, and
// the gap comes out after the records that were kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peripherals/capture/capture_queue.h"

namespace peripherals {
namespace {

using Direction = CaptureQueue::Direction;
constexpr Direction kIn = Direction::kIn;
constexpr Direction kOut = Direction::kOut;

void push(CaptureQueue& queue, Direction direction, std::uint64_t at_us, const std::string& bytes) {
  queue.push(0, direction, at_us, reinterpret_cast<const std::uint8_t*>(bytes.data()),
             bytes.size());
}

std::string text(const CaptureQueue::Record& record) {
  return std::string(reinterpret_cast<const char*>(record.bytes.data()), record.size);
}

TEST(CaptureQueue, PastItsRoomEveryRecordIsDroppedAndCountedUntilTheWriterTakesIt) {
  CaptureQueue queue(2);
  push(queue, kIn, 1, "ab");
  push(queue, kOut, 2, "cd");
  push(queue, kIn, 3, "ef");  // no room for a third record
  push(queue, kOut, 4, "g");  // would fit into the last record, but comes after a drop
  ASSERT_EQ(queue.size(), 2u);

  std::vector<CaptureQueue::Record> records;
  CaptureQueue::Gap gap;
  queue.take(records, gap);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(text(records[0]), "ab");
  EXPECT_EQ(records[0].at_us, 1u);
  EXPECT_EQ(text(records[1]), "cd");
  EXPECT_EQ(gap.bytes, 3u);
  EXPECT_EQ(gap.first_us, 3u);
  EXPECT_EQ(gap.last_us, 4u);
  EXPECT_TRUE(queue.empty());

  // Taken, it has its room again.
  push(queue, kIn, 5, "h");
  queue.take(records, gap);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(text(records[0]), "h");
  EXPECT_EQ(gap.bytes, 0u);
}

TEST(CaptureQueue, BytesFillTheLastRecordThenNewOnesAndOnlyTheRestIsDropped) {
  CaptureQueue queue(3);
  push(queue, kIn, 1, std::string(40, 'a'));  // 16 + 16 + 8
  push(queue, kIn, 2, std::string(10, 'b'));  // 8 fill the third record, 2 find no room
  std::vector<CaptureQueue::Record> records;
  CaptureQueue::Gap gap;
  queue.take(records, gap);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(text(records[0]), std::string(16, 'a'));
  EXPECT_EQ(text(records[1]), std::string(16, 'a'));
  EXPECT_EQ(text(records[2]), std::string(8, 'a') + std::string(8, 'b'));
  EXPECT_EQ(records[2].at_us, 1u);  // a record's time is that of its first byte
  EXPECT_EQ(gap.bytes, 2u);
  EXPECT_EQ(gap.first_us, 2u);
}

}  // namespace
}  // namespace peripherals
