// Wiring of one UART into the machine.
#include "pc/uart_slot.h"

namespace pc {

UartSlot::UartSlot(std::uint16_t base, int irq, Line& line, bool pace, PcLock& pc_lock,
                   MachineTimers& timers, ProgramRoom& room, std::function<void()> output_changed)
    : base_(base),
      irq_(irq),
      line_(line),
      pc_lock_(pc_lock),
      timers_(timers),
      room_(room),
      uart_(line, *this, pace),
      output_changed_(std::move(output_changed)) {}

void UartSlot::set_interrupt(bool level) {
  pc_lock_.assert_held();
  output_ = level;
  output_changed_();
}

void UartSlot::start_timer(std::uint64_t delay_us, std::function<void()> fn) {
  timers_.schedule_after_us(delay_us, [this, fn = std::move(fn)] {
    PcLockGuard lock(pc_lock_);
    fn();
  });
}

std::size_t UartSlot::program_room() const { return room_.room(); }

void UartSlot::waiting_for_program() { room_.receiver_waits(); }

void UartSlot::receive(const std::uint8_t* data, std::size_t size) {
  PcLockGuard lock(pc_lock_);
  uart_.receive(data, size);
}

std::size_t UartSlot::receive_room() const {
  PcLockGuard lock(pc_lock_);
  return uart_.receive_room();
}

void UartSlot::set_modem_status(const ModemStatus& status) {
  PcLockGuard lock(pc_lock_);
  uart_.set_modem_status(status);
}

}  // namespace pc
