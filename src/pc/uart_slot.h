// A UART's place in the machine: its ports and IRQ line, the interrupt pin
// and timers the machine gives it, and the port its line talks to, which
// takes the PC lock around every line event.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "pc/line.h"
#include "pc/uart.h"

namespace pc {

class Machine;

class UartSlot final : public UartHost, public LinePort {
 public:
  // output_changed runs with the PC lock held whenever the pin changes;
  // program_room and waiting are the machine's gauge of the program's receive
  // buffer and its flag for a receiver that waits on it.
  UartSlot(Machine& machine, std::uint16_t base, int irq, Line& line, bool pace,
           std::function<void()> output_changed, const std::function<std::size_t()>& program_room,
           std::atomic<bool>& waiting);

  std::uint16_t base() const { return base_; }
  int irq() const { return irq_; }
  Line& line() { return line_; }
  Uart& uart() { return uart_; }
  bool output() const { return output_; }

  void set_interrupt(bool level) override;
  void start_timer(std::uint64_t delay_us, std::function<void()> fn) override;
  std::size_t program_room() const override;
  void waiting_for_program() override;

  void receive(const std::uint8_t* data, std::size_t size) override;
  std::size_t receive_room() const override;
  void set_modem_status(const ModemStatus& status) override;

 private:
  Machine& machine_;
  const std::uint16_t base_;
  const int irq_;
  Line& line_;
  Uart uart_;
  bool output_ = false;
  std::function<void()> output_changed_;
  const std::function<std::size_t()>& program_room_;
  std::atomic<bool>& waiting_;
};

}  // namespace pc
