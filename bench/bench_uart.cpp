// One received byte from the line, through the UART, the 8259 and a handler
// installed with setvect, into a receive ring; unpaced, so the figure is the
// machine's own overhead per byte.
#include <benchmark/benchmark.h>

#include <array>
#include <atomic>
#include <cstdint>

#include "dos/dos.h"
#include "hardware/uart_8250.h"
#include "pc/machine.h"
#include "support/test_clock.h"
#include "support/test_line.h"

namespace {

using namespace pc::uart;

constexpr std::uint16_t kBase = pc::Machine::kCom1Base;
constexpr std::uint16_t kMask = 8191;
constexpr std::uint8_t kEndOfInterrupt = 0x20;  // non-specific
constexpr std::uint8_t kIrq4Bit = 0x10;
std::array<std::uint8_t, kMask + 1> g_ring;
std::atomic<std::uint16_t> g_head{0};

void isr() {
  if ((pc::inportb(kBase + kIir) & 0x06) == kIirReceivedData) {
    const std::uint16_t head = g_head.load(std::memory_order_relaxed);
    g_ring[head] = pc::inportb(kBase + kRbrThr);
    g_head.store(static_cast<std::uint16_t>((head + 1) & kMask), std::memory_order_release);
  }
  pc::outportb(pc::Machine::kPicCommandPort, kEndOfInterrupt);
}

void BM_ReceivedByteToRing(benchmark::State& state) {
  support::TestClock clock;
  support::TestLine line(clock);
  pc::Machine machine(clock, {.pace = false});
  machine.wire(kBase, line);
  machine.power_on();
  pc::setvect(0x0C, isr);
  pc::outportb(kBase + kIer, kIerReceivedData);
  pc::outportb(kBase + kMcr, kMcrOut2);
  pc::outportb(pc::Machine::kPicMaskPort, pc::inportb(pc::Machine::kPicMaskPort) & ~kIrq4Bit);

  // No program runs: this thread is the CPU, and its look at the machine
  // takes the interrupt.
  for (auto _ : state) {
    const std::uint16_t before = g_head.load(std::memory_order_relaxed);
    line.inject("x");
    machine.wait_until_idle();
    if (g_head.load(std::memory_order_relaxed) == before) state.SkipWithError("no byte arrived");
  }
  state.SetItemsProcessed(state.iterations());
  machine.power_off();
}
BENCHMARK(BM_ReceivedByteToRing);

}  // namespace

BENCHMARK_MAIN();
