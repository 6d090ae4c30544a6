// The console's answers to the host's queries go out on the line of the port
// the program has open, straight to the host: not through the program's
// receive path, not into the keyboard.
#include <gtest/gtest.h>

#include "dos/conio.h"
#include "support/driver.h"

namespace {

using namespace support;
using namespace pc::uart;

// The ANSI driver loaded, the driver's port COM1 and another at COM2.
RigOptions two_ports() {
  return {.machine = {.pace = false, .ansi = true},
          .test_lines = {pc::Machine::kCom1Base, pc::Machine::kCom2Base}};
}

TEST(AnsiReplies, GoOutOnTheOpenPortsLineOnly) {
  g_driver.received.clear();
  Rig pc(two_ports());
  pc::cputs("\x1b[6n");
  pc.machine().wait_until_idle();
  EXPECT_EQ(pc.line(pc::Machine::kCom1Base).sent(), "");  // no port open: no host to answer
  EXPECT_EQ(pc.line(pc::Machine::kCom2Base).sent(), "");

  open_port();  // COM1, the fixture's port
  pc::gotoxy(7, 3);
  pc::cputs("\x1b[6n\x1b[5n\x1b[c");
  pc.machine().wait_until_idle();
  EXPECT_EQ(pc.line(pc::Machine::kCom1Base).sent(), "\x1b[3;7R\x1b[0n\x1b[?1;0c");
  EXPECT_EQ(pc.line(pc::Machine::kCom2Base).sent(), "");
  EXPECT_EQ(g_driver.received, "");
  EXPECT_FALSE(pc.machine().keyboard().peek().has_value());

  pc::outportb(reg(kIer), 0);  // the driver closes the port
  pc.line(pc::Machine::kCom1Base).clear_sent();
  pc::cputs("\x1b[5n");
  EXPECT_EQ(pc.line(pc::Machine::kCom1Base).sent(), "");
}

TEST(AnsiReplies, NotInLoopback) {
  g_driver.received.clear();
  Rig pc(two_ports());
  open_port();
  pc::outportb(reg(kMcr), kMcrLoopback | kMcrOut2);
  pc::cputs("\x1b[5n");
  pc.machine().wait_until_idle();
  EXPECT_EQ(pc.line(pc::Machine::kCom1Base).sent(), "");
  EXPECT_EQ(g_driver.received, "");
}

}  // namespace
