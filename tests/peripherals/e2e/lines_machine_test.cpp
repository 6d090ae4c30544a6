// A pty line wired to the virtual PC's UART: a flood from the other side
// arrives whole and in order while the line holds back for the UART, and
// what the CPU writes to the UART reaches the other side.
#include <gtest/gtest.h>
#include <poll.h>

#include <chrono>
#include <string>

#include "lines_peer.h"
#include "pc/machine.h"
#include "pc/uart.h"
#include "pc/uart_registers.h"
#include "peripherals/lines/pty_line.h"

namespace peripherals {
namespace {

using test_support::Peer;
constexpr std::uint16_t kBase = pc::Machine::kCom2Base;

TEST(PtyLineOnTheMachine, AFloodArrivesWholeWithoutOverrunningTheUart) {
  pc::TestClock clock;
  pc::Machine machine(clock, pc::MachineOptions{.pace = false});
  PtyLine line;
  machine.wire(kBase, line);
  machine.power_on();
  Peer peer = Peer::open(line.slave_path());

  std::string flood;
  for (int i = 0; flood.size() < 20000; ++i) flood += std::to_string(i) + ' ';
  std::size_t written = 0;
  std::string received;
  std::size_t largest_backlog = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (received.size() < flood.size() && std::chrono::steady_clock::now() < deadline) {
    if (written < flood.size()) {
      ssize_t size = ::write(peer.fd(), flood.data() + written, flood.size() - written);
      if (size > 0) written += static_cast<std::size_t>(size);
    }
    if (machine.in(kBase + pc::uart::kLsr) & pc::uart::kLsrDataReady) {
      received += static_cast<char>(machine.in(kBase + pc::uart::kRbrThr));
    }
    std::lock_guard lock(machine.pc_lock());
    largest_backlog = std::max(largest_backlog, machine.uart(kBase)->backlog());
  }
  EXPECT_EQ(received, flood);
  // The line stops at the high-water mark; one read may be on its way.
  EXPECT_LE(largest_backlog, pc::Uart::kUnpacedBacklog + 1024);

  machine.out(kBase + pc::uart::kRbrThr, 'A');
  machine.out(kBase + pc::uart::kRbrThr, 'T');
  auto sent_by = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (peer.read() != "AT" && std::chrono::steady_clock::now() < sent_by) {
    pollfd readable{peer.fd(), POLLIN, 0};
    ::poll(&readable, 1, 100);
  }
  EXPECT_EQ(peer.read(), "AT");
  machine.power_off();
}

}  // namespace
}  // namespace peripherals
