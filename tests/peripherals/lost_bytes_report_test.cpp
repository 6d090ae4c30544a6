// The lines said at exit for received bytes the program had no room for: the
// driver's full receive ring drops them, the PC counts them on the port they
// came in on, and each port that lost any gets one line, named as the options
// name it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/machine.h"
#include "peripherals/lost_bytes_report.h"
#include "peripherals/options.h"
#include "serial/async.h"
#include "support/program.h"

namespace peripherals {
namespace {

constexpr std::size_t kRingRoom = program::RecMask;  // one slot stays empty

TEST(LostBytesReport, OneLinePerPortThatLostAnyNamedAsItsOption) {
  const char* argv[] = {"dialterm", "--com1", "pty", "--com2", "pty", "--com4", "pty"};
  const Options options = parse_options(7, argv);
  support::Rig rig(support::serial_port_lines());
  pc::Machine& machine = rig.machine();
  support::TestLine& com1 = rig.line(pc::Machine::kCom1Base);
  support::TestLine& com2 = rig.line(pc::Machine::kCom2Base);
  support::TestLine& com4 = rig.line(pc::Machine::kCom4Base);
  EXPECT_EQ(lost_bytes_report(machine, options.ports), "");

  // Comm Port 2 overflows by 1234 bytes, then Comm Port 3 (the UART at
  // 0x3F8, which --com1 wires) by one; Comm Port 4 loses nothing.
  ASSERT_EQ(program::AsyncInit(1), 1);
  com2.inject(std::string(kRingRoom + 1234, 'x'));
  machine.wait_until_idle();
  ASSERT_EQ(program::AsyncInit(2), 1);
  com1.inject(std::string(kRingRoom + 1, 'y'));
  machine.wait_until_idle();
  ASSERT_EQ(program::AsyncInit(3), 1);
  com4.inject(std::string(kRingRoom, 'z'));
  machine.wait_until_idle();
  program::AsyncStop();

  EXPECT_EQ(lost_bytes_report(machine, options.ports),
            "dialterm: 1 byte received on COM1 was lost: the receive buffer was full\n"
            "dialterm: 1234 bytes received on COM2 were lost: the receive buffer was full\n");
  machine.power_off();
}

}  // namespace
}  // namespace peripherals
