// Stand-ins for what a UART is wired to, so its registers can be tested
// without a machine: a host whose timers the test runs by hand, and a line
// that records what the UART told it.
#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "hardware/uart_8250.h"
#include "pc/line.h"
#include "pc/uart.h"

namespace support {

class FakeHost final : public pc::UartHost {
 public:
  void set_interrupt(bool level) override { interrupt = level; }
  std::uint64_t start_timer(std::uint64_t delay_us, std::function<void()> fn) override {
    timers.push_back({delay_us, now + delay_us, std::move(fn)});
    return 0;
  }
  std::uint64_t now_us() const override { return now; }
  std::size_t program_room() const override { return program_room_left; }
  void waiting_for_program() override { waiting = true; }
  // Fires the timers started so far (not those they start), each with the
  // clock at its deadline, returning their delays.
  std::vector<std::uint64_t> fire_timers() {
    auto due = std::move(timers);
    timers.clear();
    std::vector<std::uint64_t> delays;
    for (auto& timer : due) {
      delays.push_back(timer.delay_us);
      now = std::max(now, timer.deadline_us);
      timer.fn();
    }
    return delays;
  }

  struct Timer {
    std::uint64_t delay_us;
    std::uint64_t deadline_us;
    std::function<void()> fn;
  };
  bool interrupt = false;
  std::uint64_t now = 0;
  std::vector<Timer> timers;
  // The program's receive buffer's free room, as the test's driver keeps it.
  std::size_t program_room_left = SIZE_MAX;
  bool waiting = false;
};

class FakeLine final : public pc::Line {
 public:
  void transmit(std::uint8_t byte) override { sent.push_back(static_cast<char>(byte)); }
  void configure(const pc::LineSettings& s) override { configured.push_back(s); }
  void set_control(bool d, bool r) override { controls.emplace_back(d, r); }
  void receive_ready() override { ++ready_calls; }

  std::string sent;
  std::vector<pc::LineSettings> configured;
  std::vector<std::pair<bool, bool>> controls;
  int ready_calls = 0;
};

struct UartUnderTest {
  explicit UartUnderTest(bool pace = false) : uart(line, host, pace) {}
  std::uint8_t in(std::uint16_t offset) { return uart.read(offset); }
  void out(std::uint16_t offset, std::uint8_t value) { uart.write(offset, value); }
  void receive(std::string_view bytes) {
    uart.receive(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  // 2400 baud, 8N1.
  void program_2400_8n1() {
    out(pc::uart::kLcr, pc::uart::kLcrDlab | 0x03);
    out(pc::uart::kRbrThr, 48);
    out(pc::uart::kIer, 0);
    out(pc::uart::kLcr, 0x03);
  }

  FakeHost host;
  FakeLine line;
  pc::Uart uart;
};

}  // namespace support
