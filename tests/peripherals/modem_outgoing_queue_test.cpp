// The modem's queue towards the far side at its two bounds: reading the far
// side stops from kHighWater bytes not yet taken by the socket (the chunk in
// flight counts) and resumes below it; past kMax bytes are dropped.
#include <gtest/gtest.h>

#include <string>

#include "peripherals/modem/outgoing_queue.h"

namespace peripherals::modem {
namespace {

void append(OutgoingQueue& queue, std::size_t size, char c) {
  const std::string bytes(size, c);
  queue.append(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

TEST(OutgoingQueue, ReadingStopsFromTheHighWaterMarkUntilTheSocketHasTakenEnough) {
  OutgoingQueue queue;
  append(queue, OutgoingQueue::kHighWater - 1, 'a');
  EXPECT_FALSE(queue.backed_up());
  append(queue, 1, 'a');
  EXPECT_TRUE(queue.backed_up());

  // Handed to the socket but not yet written, the chunk still counts.
  EXPECT_EQ(queue.start_write(), std::string(OutgoingQueue::kHighWater, 'a'));
  EXPECT_TRUE(queue.backed_up());
  append(queue, 10, 'b');
  EXPECT_EQ(queue.start_write(), "") << "one write at a time";
  queue.written();
  EXPECT_FALSE(queue.backed_up());
  EXPECT_EQ(queue.start_write(), std::string(10, 'b'));
}

TEST(OutgoingQueue, PastItsLimitBytesAreDroppedAndWhatWasKeptGoesOutInOrder) {
  OutgoingQueue queue;
  append(queue, 100, 'a');
  const std::string in_flight = queue.start_write();
  append(queue, OutgoingQueue::kMax, 'b');  // 100 of these find no room
  append(queue, 1, 'c');
  EXPECT_EQ(queue.size(), OutgoingQueue::kMax);

  queue.written();
  EXPECT_EQ(in_flight + queue.start_write(),
            std::string(100, 'a') + std::string(OutgoingQueue::kMax - 100, 'b'));
  queue.written();
  EXPECT_EQ(queue.size(), 0u);
}

}  // namespace
}  // namespace peripherals::modem
