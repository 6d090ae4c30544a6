// The driver's transmit ring at the slowest pace the PC allows. AsyncOut
// waits for room in a full ring without calling the PC, and the handler that
// would make room runs on the CPU that waits: the ring must never fill. With
// the longest character the program can set, each byte leaves before
// send_string queues the next, so no caller reaches that wait.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "pc/machine.h"
#include "serial/async.h"
#include "support/rig.h"

namespace {

constexpr std::uint8_t kEightDataEvenParityTwoStop = 0x1F;  // 12 bits a character

TEST(TransmitRing, HoldsAtMostOneByteAtTheSlowestPace) {
  support::Rig rig({.machine = {.pace = true, .pace_bps = 300},
                    .test_lines = {pc::Machine::kCom2Base}});
  support::TestLine& line = rig.line(pc::Machine::kCom2Base);
  ASSERT_EQ(program::AsyncInit(1), 1);
  program::AsyncSet(2400, kEightDataEvenParityTwoStop);
  std::uint16_t most_queued = 0;
  line.set_responder(
      [&](std::uint8_t) { most_queued = std::max(most_queued, program::AsyncOutStat()); });

  // Two of the longest lines the input line sends, back to back.
  const std::string text = std::string(254, 'x') + '\r';
  program::send_string(text.c_str());
  program::send_string(text.c_str());
  rig.clock().advance_us(40'000);  // the last character's time on the wire
  EXPECT_EQ(line.sent(), text + text);
  EXPECT_LE(most_queued, 1);
}

}  // namespace
