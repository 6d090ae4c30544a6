// Interrupt delivery from the UART through the 8259 to a handler installed
// with setvect, and the conditions that hold it back.
#include <gtest/gtest.h>

#include "driver_fixture.h"

namespace {

using namespace pc_test;

TEST(InterruptDelivery, ReceivedBytesReachTheHandler) {
  PoweredMachine pc;
  open_port();
  pc.line.inject("AB");
  pc.machine.wait_until_idle();
  EXPECT_EQ(g_driver.received, "AB");
}

}  // namespace
