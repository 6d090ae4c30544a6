// A small interrupt-driven receiver and transmitter, written the way a DOS
// driver is, on a rig with a test line at COM1: for the PC's tests that need
// the machine's interrupt path end to end.
#pragma once
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "hardware/uart_8250.h"
#include "pc/machine.h"
#include "support/rig.h"

namespace support {

constexpr std::uint16_t kBase = pc::Machine::kCom1Base;
constexpr int kVector = 0x0C;
constexpr std::uint8_t kIrq4Bit = 0x10;
constexpr std::uint16_t kPicCommand = pc::Machine::kPicCommandPort;
constexpr std::uint16_t kPicMask = pc::Machine::kPicMaskPort;
constexpr std::uint8_t kEoi = 0x20;  // non-specific end of interrupt

// Written by the handler, read by the test after the machine is idle.
struct DriverState {
  std::string received;
  std::vector<std::uint64_t> received_at_us;  // clock time of each byte taken
  std::atomic<int> received_count{0};         // for a CPU thread that watches the handler
  std::string to_send;                        // the handler feeds these to THR one per interrupt
  std::atomic<int> interrupts{0};
  std::atomic<int> spurious{0};

  void clear() {
    received.clear();
    received_at_us.clear();
    received_count = 0;
    to_send.clear();
    interrupts = 0;
    spurious = 0;
  }
};
inline DriverState g_driver;

inline std::uint16_t reg(std::uint16_t offset) {
  return static_cast<std::uint16_t>(kBase + offset);
}

// Serves the one cause IIR reports, then acknowledges the 8259. The
// disable/enable pair is what a DOS handler does; inside a handler it must
// change nothing.
inline void driver_isr() {
  pc::disable();
  ++g_driver.interrupts;
  const std::uint8_t cause = pc::inportb(reg(pc::uart::kIir)) & 0x07;
  if (cause == pc::uart::kIirReceivedData) {
    g_driver.received.push_back(static_cast<char>(pc::inportb(reg(pc::uart::kRbrThr))));
    g_driver.received_at_us.push_back(pc::Machine::current().clock().now_us());
    ++g_driver.received_count;
  } else if (cause == pc::uart::kIirThrEmpty) {
    if (g_driver.to_send.empty()) {
      pc::outportb(reg(pc::uart::kIer), pc::uart::kIerReceivedData);
    } else {
      pc::outportb(reg(pc::uart::kRbrThr), static_cast<std::uint8_t>(g_driver.to_send.front()));
      g_driver.to_send.erase(0, 1);
    }
  } else if (cause == pc::uart::kIirNoInterrupt) {
    ++g_driver.spurious;
  }
  pc::enable();
  pc::outportb(kPicCommand, kEoi);
}

// 2400 baud 8N1, handler installed, IRQ 4 unmasked, received-data interrupt
// on and OUT2 raised: what a driver's open does.
inline void open_port(std::uint8_t ier = pc::uart::kIerReceivedData) {
  using namespace pc::uart;
  pc::setvect(kVector, driver_isr);
  pc::outportb(reg(kLcr), kLcrDlab | 0x03);
  pc::outportb(reg(kRbrThr), 48);
  pc::outportb(reg(kIer), 0);
  pc::outportb(reg(kLcr), 0x03);
  pc::outportb(reg(kIer), ier);
  pc::outportb(reg(kMcr), kMcrDtr | kMcrRts | kMcrOut2);
  pc::outportb(kPicMask, pc::inportb(kPicMask) & static_cast<std::uint8_t>(~kIrq4Bit));
}

// The rig with a test line at COM1 and the driver's state empty.
class DriverRig : public Rig {
 public:
  explicit DriverRig(bool pace = false) : DriverRig(pc::MachineOptions{.pace = pace}) {}
  // No handler is installed yet, so nothing writes the state meanwhile.
  explicit DriverRig(pc::MachineOptions options)
      : Rig({.machine = options, .test_lines = {kBase}}) {
    g_driver.clear();
  }
  using Rig::line;
  TestLine& line() { return Rig::line(kBase); }
};

}  // namespace support
