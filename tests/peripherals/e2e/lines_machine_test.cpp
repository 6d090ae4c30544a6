// A pty line wired to the virtual PC's UART: a flood from the other side
// arrives whole and in order while the line holds back for the UART, and
// what the CPU writes to the UART reaches the other side.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <string>

#include "hardware/uart_8250.h"
#include "lines_peer.h"
#include "pc/machine.h"
#include "pc/uart.h"
#include "peripherals/lines/pty_line.h"
#include "support/eventually.h"
#include "support/rig.h"

namespace peripherals {
namespace {

using test_support::Peer;
constexpr std::uint16_t kBase = pc::Machine::kCom2Base;

TEST(PtyLineOnTheMachine, AFloodArrivesWholeWithoutOverrunningTheUart) {
  PtyLine line;  // outlives the rig, whose power-off stops it
  support::Rig rig({.lines = {{kBase, &line}}});
  pc::Machine& machine = rig.machine();
  Peer peer = Peer::open(line.slave_path());

  std::string flood;
  for (int i = 0; flood.size() < 20000; ++i) flood += std::to_string(i) + ' ';
  std::size_t written = 0;
  std::string received;
  std::size_t largest_backlog = 0;
  support::eventually(
      [&] {
        // No program runs: this thread is the CPU, and runs what the line brings.
        machine.wait_until_idle();
        if (written < flood.size()) {
          ssize_t size = ::write(peer.fd(), flood.data() + written, flood.size() - written);
          if (size > 0) written += static_cast<std::size_t>(size);
        }
        if (machine.in(kBase + pc::uart::kLsr) & pc::uart::kLsrDataReady) {
          received += static_cast<char>(machine.in(kBase + pc::uart::kRbrThr));
        }
        largest_backlog = std::max(largest_backlog, machine.uart(kBase)->backlog());
        return received.size() >= flood.size();
      },
      std::chrono::seconds(10), std::chrono::milliseconds(0));
  EXPECT_EQ(received, flood);
  // The line stops at the high-water mark; one read may be on its way.
  EXPECT_LE(largest_backlog, pc::Uart::kUnpacedBacklog + 1024);

  machine.out(kBase + pc::uart::kRbrThr, 'A');
  machine.out(kBase + pc::uart::kRbrThr, 'T');
  support::eventually(
      [&] {
        machine.wait_until_idle();
        if (peer.read() == "AT") return true;
        pollfd readable{peer.fd(), POLLIN, 0};
        ::poll(&readable, 1, 100);
        return false;
      },
      std::chrono::seconds(5), std::chrono::milliseconds(0));
  EXPECT_EQ(peer.read(), "AT");
  machine.power_off();
}

}  // namespace
}  // namespace peripherals
