// The driver's rings on their own: counts, wrap-around and the empty ring.
#include <gtest/gtest.h>

#include "serial/async.h"

namespace {

using program::AsyncIn;
using program::AsyncInStat;
using program::AsyncOutStat;

// Sets the head and tail indexes of the driver's rings by hand and checks the arithmetic on them,
// with no PC or port involved. The indexes are globals that outlive a test, so each test sets
// those it reads.
struct WrapCase {
  std::uint16_t x, mask, expected;
};

TEST(Wrap, StepsAndWrapsEachRing) {
  for (const WrapCase& c :
       {WrapCase{0, 8191, 1}, WrapCase{8190, 8191, 8191}, WrapCase{8191, 8191, 0},
        WrapCase{255, 255, 0}, WrapCase{510, 511, 511}, WrapCase{511, 511, 0}}) {
    EXPECT_EQ(program::wrap(c.x, c.mask), c.expected) << c.x << " & " << c.mask;
  }
}

struct CountCase {
  std::uint16_t head, tail, expected;
};

// The count is the distance from tail to head modulo the ring size: 5 - 8190 + 8192 = 7.
TEST(RingCounts, ReceiveRingCountsAcrossTheWrap) {
  for (const CountCase& c : {CountCase{0, 0, 0}, CountCase{7, 2, 5}, CountCase{5, 8190, 7},
                             CountCase{8191, 0, 8191}, CountCase{0, 1, 8191}}) {
    program::RecHead = c.head;
    program::RecTail = c.tail;
    EXPECT_EQ(AsyncInStat(), c.expected) << c.head << " - " << c.tail;
  }
}

TEST(RingCounts, TransmitRingCountsAcrossTheWrap) {
  for (const CountCase& c :
       {CountCase{0, 0, 0}, CountCase{3, 250, 9}, CountCase{255, 0, 255}, CountCase{0, 1, 255}}) {
    program::TransHead = c.head;
    program::TransTail = c.tail;
    EXPECT_EQ(AsyncOutStat(), c.expected) << c.head << " - " << c.tail;
  }
}

TEST(AsyncIn, EmptyRingGivesZeroAndStays) {
  program::RecHead = 42;
  program::RecTail = 42;
  // A stale byte under the tail, which would come back if the empty check were missing.
  program::RecBuffer[42] = 'x';
  EXPECT_EQ(AsyncIn(), 0);
  EXPECT_EQ(program::RecTail, 42);
}

TEST(AsyncIn, TakesTheLastSlotThenWrapsToTheFirst) {
  program::RecBuffer[8191] = static_cast<std::int8_t>(0xFF);
  program::RecBuffer[0] = 'b';
  program::RecTail = 8191;
  program::RecHead = 1;
  // The slots are signed, so 0xFF comes out as -1 without the cast.
  EXPECT_EQ(static_cast<std::uint8_t>(AsyncIn()), 0xFF);
  EXPECT_EQ(program::RecTail, 0);
  EXPECT_EQ(AsyncIn(), 'b');
  EXPECT_EQ(program::RecTail, 1);
  EXPECT_EQ(AsyncInStat(), 0);
}

}  // namespace
