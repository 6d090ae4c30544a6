// A UART's place in the machine: its ports and IRQ line, the interrupt pin
// and timers the machine gives it, and the port its line talks to, which
// takes the PC lock around every line event.
#pragma once
#include <cstdint>
#include <functional>

#include "pc/line.h"
#include "pc/uart.h"

namespace pc {

class Machine;

class UartSlot final : public UartHost, public LinePort {
 public:
  // output_changed runs with the PC lock held whenever the pin changes.
  UartSlot(Machine& machine, std::uint16_t base, int irq, Line& line, bool pace,
           std::function<void()> output_changed);

  std::uint16_t base() const { return base_; }
  int irq() const { return irq_; }
  Line& line() { return line_; }
  Uart& uart() { return uart_; }
  bool output() const { return output_; }

  void set_interrupt(bool level) override;
  void start_timer(std::uint64_t delay_us, std::function<void()> fn) override;

  void receive(const std::uint8_t* data, std::size_t size) override;
  std::size_t backlog() const override;
  void set_modem_status(const ModemStatus& status) override;

 private:
  Machine& machine_;
  const std::uint16_t base_;
  const int irq_;
  Line& line_;
  Uart uart_;
  bool output_ = false;
  std::function<void()> output_changed_;
};

}  // namespace pc
