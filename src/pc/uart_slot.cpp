// Wiring of one UART into the machine.
#include "pc/uart_slot.h"

namespace pc {

// Sits between a UART and the machine: the UART's calls go out to the timers and the interrupt
// callback, and the line's calls go in to the UART.
UartSlot::UartSlot(std::uint16_t base, int irq, Line& line, bool pace, MachineTimers& timers,
                   std::size_t (*program_room)(), std::function<void()> output_changed)
    : base_(base),
      irq_(irq),
      line_(line),
      timers_(timers),
      program_room_(program_room),
      uart_(line, *this, pace),
      output_changed_(std::move(output_changed)) {}

void UartSlot::set_interrupt(bool level) {
  output_ = level;
  // The level is stored first, so a callback that reads output() sees the new one.
  output_changed_();
}

std::uint64_t UartSlot::start_timer(std::uint64_t delay_us, std::function<void()> fn) {
  return timers_.schedule_after_us(delay_us, std::move(fn));
}

void UartSlot::receive(const std::uint8_t* data, std::size_t size) { uart_.receive(data, size); }

std::size_t UartSlot::receive_room() const { return uart_.receive_room(); }

void UartSlot::set_modem_status(const ModemStatus& status) { uart_.set_modem_status(status); }

}  // namespace pc
