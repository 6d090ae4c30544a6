// A UART's place in the machine: its ports and IRQ line, the interrupt pin,
// timers and gauge of the program's room the machine gives it, and the port
// its line talks to.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "pc/line.h"
#include "pc/machine_timers.h"
#include "pc/uart.h"

namespace pc {

class UartSlot final : public UartHost, public LinePort {
 public:
  // output_changed runs whenever the pin changes. program_room: the free room
  // of the program's receive buffer; nullptr, the receiver takes characters
  // at once.
  UartSlot(std::uint16_t base, int irq, Line& line, bool pace, MachineTimers& timers,
           std::size_t (*program_room)(), std::function<void()> output_changed);

  std::uint16_t base() const { return base_; }
  int irq() const { return irq_; }
  Line& line() { return line_; }
  Uart& uart() { return uart_; }
  bool output() const { return output_; }
  // The CPU has come back to the PC: a receiver that waited for the
  // program's room looks again.
  void cpu_came_back() {
    if (!waiting_for_program_) return;
    waiting_for_program_ = false;
    uart_.program_made_room();
  }

  // The UART's host.
  void set_interrupt(bool level) override;
  std::uint64_t start_timer(std::uint64_t delay_us, std::function<void()> fn) override;
  void cancel_timer(std::uint64_t id) override { timers_.cancel(id); }
  std::uint64_t now_us() const override { return timers_.now_us(); }
  std::size_t program_room() const override {
    return program_room_ ? program_room_() : SIZE_MAX;
  }
  void waiting_for_program() override { waiting_for_program_ = true; }

  // The line's port.
  void receive(const std::uint8_t* data, std::size_t size) override;
  std::size_t receive_room() const override;
  void set_modem_status(const ModemStatus& status) override;

 private:
  const std::uint16_t base_;
  const int irq_;
  Line& line_;
  MachineTimers& timers_;
  std::size_t (*const program_room_)();
  Uart uart_;
  bool output_ = false;
  bool waiting_for_program_ = false;
  std::function<void()> output_changed_;
};

}  // namespace pc
