// The machine's port bus: decoded and undecoded ports, and the access trace.
#include <gtest/gtest.h>

#include "pc/io_bus.h"
#include "pc/pic.h"
#include "support/driver.h"

namespace {

using namespace support;
using pc::IoAccess;

TEST(IoBus, PortWithoutADeviceFloatsHighAndIgnoresWrites) {
  DriverRig pc;  // a UART at 0x3F8 only
  // The last port is 0x400, one past the UART's eight at 0x3F8 to 0x3FF, so the end of the mapped
  // range is checked too.
  for (std::uint16_t port :
       {std::uint16_t{0x2F8}, std::uint16_t{0x2F9}, std::uint16_t{0x3FF + 1}}) {
    pc.machine().out(port, 0x00);
    EXPECT_EQ(pc.machine().in(port), 0xFF) << port;
  }
  pc.machine().out(kBase + pc::uart::kIer, 0x00);
  // A decoded register gives back the 0x00, so the 0xFF above comes from the missing device and
  // not from every read.
  EXPECT_EQ(pc.machine().in(kBase + pc::uart::kIer), 0x00);
}

TEST(IoBus, DevicesMayNotOverlap) {
  pc::IoBus bus;
  pc::Pic pic(0, 8);
  bus.map(0x20, 2, pic);
  // The first mapping covers 0x20 and 0x21, so one shared port is enough to throw.
  EXPECT_THROW(bus.map(0x21, 1, pic), std::logic_error);
}

TEST(IoBus, TraceRecordsCpuAndHandlerAccessesInOrder) {
  DriverRig pc;
  std::vector<IoAccess> trace;
  open_port();
  // Attached after open_port, so the setup accesses stay out of the expected list.
  pc.machine().set_io_trace(&trace);
  pc.machine().out(0x2F8, 0x11);
  pc.line().inject("Q");
  pc.machine().wait_until_idle();
  pc.machine().set_io_trace(nullptr);
  // With the trace detached, this read must add no fifth entry.
  pc.machine().in(kPicMask);

  const std::vector<IoAccess> expected = {
      {IoAccess::kOut, 0x2F8, 0x11},
      {IoAccess::kIn, kBase + 2, pc::uart::kIirReceivedData},
      {IoAccess::kIn, kBase + 0, 'Q'},
      {IoAccess::kOut, kPicCommand, kEoi},
  };
  EXPECT_EQ(trace, expected);
}

}  // namespace
