// A UART's place in the machine: its ports and IRQ line, the interrupt pin,
// timers and gauge of the program's room the machine gives it, and the port
// its line talks to, which takes the PC lock around every line event.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

#include "pc/line.h"
#include "pc/machine_timers.h"
#include "pc/pc_lock.h"
#include "pc/program_room.h"
#include "pc/thread_annotations.h"
#include "pc/uart.h"

namespace pc {

class UartSlot final : public UartHost, public LinePort {
 public:
  // output_changed runs with the PC lock held whenever the pin changes.
  UartSlot(std::uint16_t base, int irq, Line& line, bool pace, PcLock& pc_lock,
           MachineTimers& timers, ProgramRoom& room, std::function<void()> output_changed);

  std::uint16_t base() const { return base_; }
  int irq() const { return irq_; }
  Line& line() { return line_; }
  Uart& uart() REQUIRES(the_pc_lock) { return uart_; }
  bool output() const REQUIRES(the_pc_lock) { return output_; }

  // The UART's host; it calls with the PC lock held.
  void set_interrupt(bool level) override REQUIRES(the_pc_lock);
  void start_timer(std::uint64_t delay_us, std::function<void()> fn) override REQUIRES(the_pc_lock);
  std::uint64_t now_us() const override { return timers_.now_us(); }
  std::size_t program_room() const override;
  void waiting_for_program() override REQUIRES(the_pc_lock);

  // The line's port: each call takes the PC lock.
  void receive(const std::uint8_t* data, std::size_t size) override EXCLUDES(the_pc_lock);
  std::size_t receive_room() const override EXCLUDES(the_pc_lock);
  void set_modem_status(const ModemStatus& status) override EXCLUDES(the_pc_lock);

 private:
  const std::uint16_t base_;
  const int irq_;
  Line& line_;
  PcLock& pc_lock_;
  MachineTimers& timers_;
  ProgramRoom& room_;
  Uart uart_ GUARDED_BY(the_pc_lock);
  bool output_ GUARDED_BY(the_pc_lock) = false;
  std::function<void()> output_changed_;
};

}  // namespace pc
