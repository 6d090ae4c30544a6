// delay(): on the test clock it settles the machine, records the wait and
// advances; on the real clock it sleeps until power-off cuts it short.
#include <gtest/gtest.h>

#include "support/driver.h"

namespace {

using namespace support;
using namespace pc::uart;

TEST(Delay, RecordsTheWaitAndAdvancesTheTestClock) {
  DriverRig pc;
  pc.clock().advance_us(500);
  pc::delay(40);
  pc::delay(0);
  ASSERT_EQ(pc.clock().waits().size(), 2u);
  EXPECT_EQ(pc.clock().waits()[0].at_us, 500u);
  EXPECT_EQ(pc.clock().waits()[0].duration_us, 40'000u);
  EXPECT_EQ(pc.clock().waits()[1].at_us, 40'500u);
  EXPECT_EQ(pc.clock().now_us(), 40'500u);
}

// Queue a byte and wait 40 ms after it, as the program's sender does.
void send_paced(const std::string& text) {
  for (char c : text) {
    g_driver.to_send.push_back(c);
    pc::outportb(reg(kIer), kIerReceivedData | kIerThrEmpty);
    pc::delay(40);
  }
}

TEST(Delay, BytesSentBetweenDelaysLeaveExactlyFortyMsApart) {
  for (bool pace : {false, true}) {
    DriverRig pc(pace);
    open_port();
    send_paced("ate");
    const std::uint64_t first_us = pace ? 4167 : 0;
    std::vector<std::uint64_t> times;
    for (const auto& s : pc.line().sent_log()) times.push_back(s.at_us);
    EXPECT_EQ(pc.line().sent(), "ate");
    EXPECT_EQ(times, (std::vector<std::uint64_t>{first_us, first_us + 40'000, first_us + 80'000}))
        << "pace " << pace;
  }
}

TEST(Delay, ARealDelayEndsWhenThePowerGoesOff) {
  pc::RealClock clock;
  pc::Machine machine(clock);
  machine.power_on();
  machine.launch([] { pc::delay(3'600'000); });
  machine.power_off();
  EXPECT_TRUE(machine.program_finished());
}

}  // namespace
