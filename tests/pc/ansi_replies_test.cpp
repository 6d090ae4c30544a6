// The console's answers to the host's queries go out on the line of the port
// the program has open, straight to the host: not through the program's
// receive path, not into the keyboard.
#include <gtest/gtest.h>

#include "driver_fixture.h"
#include "pc/conio.h"

namespace {

using namespace pc_test;
using namespace pc::uart;

struct TwoPorts {
  TwoPorts() : machine(clock, {.pace = false, .ansi = true}) {
    machine.wire(pc::Machine::kCom1Base, com1);
    machine.wire(pc::Machine::kCom2Base, com2);
    machine.power_on();
  }
  pc::TestClock clock;
  pc::TestLine com1{clock};
  pc::TestLine com2{clock};
  pc::Machine machine;
};

TEST(AnsiReplies, GoOutOnTheOpenPortsLineOnly) {
  g_driver.received.clear();
  TwoPorts pc;
  pc::cputs("\x1b[6n");
  pc.machine.wait_until_idle();
  EXPECT_EQ(pc.com1.sent(), "");  // no port open: no host to answer
  EXPECT_EQ(pc.com2.sent(), "");

  open_port();  // COM1, the fixture's port
  pc::gotoxy(7, 3);
  pc::cputs("\x1b[6n\x1b[5n\x1b[c");
  pc.machine.wait_until_idle();
  EXPECT_EQ(pc.com1.sent(), "\x1b[3;7R\x1b[0n\x1b[?1;0c");
  EXPECT_EQ(pc.com2.sent(), "");
  EXPECT_EQ(g_driver.received, "");
  EXPECT_FALSE(pc.machine.keyboard().peek().has_value());

  pc::outportb(reg(kIer), 0);  // the driver closes the port
  pc.com1.clear_sent();
  pc::cputs("\x1b[5n");
  EXPECT_EQ(pc.com1.sent(), "");
}

TEST(AnsiReplies, NotInLoopback) {
  g_driver.received.clear();
  TwoPorts pc;
  open_port();
  pc::outportb(reg(kMcr), kMcrLoopback | kMcrOut2);
  pc::cputs("\x1b[5n");
  pc.machine.wait_until_idle();
  EXPECT_EQ(pc.com1.sent(), "");
  EXPECT_EQ(g_driver.received, "");
}

}  // namespace
