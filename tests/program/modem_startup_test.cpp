// The modem start-up and the hang-up on the virtual PC.
#include <gtest/gtest.h>

#include <vector>

#include "main/state.h"
#include "serial/async.h"
#include "serial/modem.h"
#include "support/init_string.h"
#include "support/program.h"

namespace {

using support::Rig;

using support::kInitString;
// Microseconds in a millisecond: the virtual clock and the log of sent bytes both count in
// microseconds.
constexpr std::uint64_t kMs = 1000;

// Every setting differs from the defaults the next test relies on, so a start-up that ignored one
// of them would show. Port numbers count from zero, so 0 selects COM1.
TEST(InitializeModem, ProgramsThePortFromTheLineSettings) {
  Rig rig(support::serial_port_lines());
  program::our_port = 0;
  program::our_speed = 1200;
  program::our_bits = 2;
  program::our_parity = 0x18;
  program::our_stop = 4;
  ASSERT_EQ(program::initialize_modem(), 1);
  rig.machine().wait_until_idle();

  // The three codes occupy separate bits and combine into one byte: 0x02 | 0x18 | 0x04 = 0x1E,
  // which the line reads as 7 data bits, even parity and 2 stop bits.
  EXPECT_EQ(program::com_settings, 0x1E);
  EXPECT_EQ(program::initialized, 1);
  EXPECT_EQ(rig.line(pc::Machine::kCom1Base).settings(), (pc::LineSettings{1200, 7, 'E', 2}));
  EXPECT_TRUE(rig.line(pc::Machine::kCom1Base).dtr());
  EXPECT_TRUE(rig.line(pc::Machine::kCom1Base).rts());
  EXPECT_EQ(rig.line(pc::Machine::kCom1Base).sent(), kInitString);
  EXPECT_EQ(rig.line(pc::Machine::kCom2Base).sent(), "");
}

// No settings are assigned here, so the defaults apply: COM2 and a settings byte of 3.
TEST(InitializeModem, SendsTheInitialisationStringFortyMillisecondsApart) {
  Rig rig(support::serial_port_lines());
  ASSERT_EQ(program::initialize_modem(), 1);
  rig.machine().wait_until_idle();
  EXPECT_EQ(program::com_settings, 3);
  EXPECT_EQ(rig.line(pc::Machine::kCom2Base).sent(), kInitString);
  const auto log = rig.line(pc::Machine::kCom2Base).sent_log();
  ASSERT_EQ(log.size(), 29u);
  // Starts at 1 because each gap needs a preceding byte; 29 bytes give 28 gaps.
  for (std::size_t i = 1; i < log.size(); ++i) {
    EXPECT_EQ(log[i].at_us - log[i - 1].at_us, 40 * kMs) << "byte " << i;
  }
}

TEST(InitializeModem, DropsBytesWaitingFromBefore) {
  Rig rig(support::serial_port_lines());
  ASSERT_EQ(program::initialize_modem(), 1);
  rig.line(pc::Machine::kCom2Base).inject("OK\r\n");
  rig.machine().wait_until_idle();
  // Proves the four bytes of "OK\r\n" are waiting; without this the final zero could pass on a
  // buffer that never filled.
  ASSERT_EQ(program::AsyncInStat(), 4);
  ASSERT_EQ(program::initialize_modem(), 1);
  EXPECT_EQ(program::AsyncInStat(), 0);
}

TEST(HangUp, EscapesWithGuardTimesThenHangsUp) {
  Rig rig(support::serial_port_lines());
  ASSERT_EQ(program::initialize_modem(), 1);
  rig.machine().wait_until_idle();
  rig.line(pc::Machine::kCom2Base).clear_sent();
  // The clock's list of waits still holds those of the start-up, so only entries past this count
  // belong to the hang-up.
  const std::size_t waits_before = rig.clock().waits().size();
  const std::uint64_t start_us = rig.clock().now_us();

  program::hang_up();
  rig.machine().wait_until_idle();

  EXPECT_EQ(rig.line(pc::Machine::kCom2Base).sent(), "+++ath\r");
  std::vector<std::uint64_t> waits_ms;
  const auto waits = rig.clock().waits();
  for (std::size_t i = waits_before; i < waits.size(); ++i) {
    waits_ms.push_back(waits[i].duration_us / kMs);
  }
  EXPECT_EQ(waits_ms, (std::vector<std::uint64_t>{2000, 40, 40, 40, 2000, 40, 40, 40, 40}));
  // Each byte goes out as its wait begins: the guard time, the three '+'
  // 40 ms apart, the guard time after the last one's 40 ms, then "ath\r".
  std::vector<std::uint64_t> sent_at_ms;
  for (const auto& byte : rig.line(pc::Machine::kCom2Base).sent_log()) {
    sent_at_ms.push_back((byte.at_us - start_us) / kMs);
    // The division above drops any fraction of a millisecond, so the remainder is checked
    // separately.
    EXPECT_EQ((byte.at_us - start_us) % kMs, 0u);
  }
  EXPECT_EQ(sent_at_ms, (std::vector<std::uint64_t>{2000, 2040, 2080, 4120, 4160, 4200, 4240}));
  EXPECT_EQ(program::initialized, 1) << "the hang-up changes no flag";
}

}  // namespace
