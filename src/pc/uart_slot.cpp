// Wiring of one UART into the machine.
#include "pc/uart_slot.h"

#include <mutex>

#include "pc/machine.h"

namespace pc {

UartSlot::UartSlot(Machine& machine, std::uint16_t base, int irq, Line& line, bool pace,
                   std::function<void()> output_changed,
                   const std::function<std::size_t()>& program_room, std::atomic<bool>& waiting)
    : machine_(machine),
      base_(base),
      irq_(irq),
      line_(line),
      uart_(line, *this, pace),
      output_changed_(std::move(output_changed)),
      program_room_(program_room),
      waiting_(waiting) {}

void UartSlot::set_interrupt(bool level) {
  output_ = level;
  output_changed_();
}

void UartSlot::start_timer(std::uint64_t delay_us, std::function<void()> fn) {
  machine_.schedule_after_us(delay_us, [this, fn = std::move(fn)] {
    std::lock_guard lock(machine_.pc_lock());
    fn();
  });
}

std::size_t UartSlot::program_room() const {
  return program_room_ ? program_room_() : SIZE_MAX;
}

void UartSlot::waiting_for_program() {
  waiting_.store(true, std::memory_order_relaxed);
  // Pairs with the fence in Machine::Impl::program_made_room(): either the CPU
  // sees the flag there, or the UART's second look sees the room it made.
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

void UartSlot::receive(const std::uint8_t* data, std::size_t size) {
  std::lock_guard lock(machine_.pc_lock());
  uart_.receive(data, size);
}

std::size_t UartSlot::receive_room() const {
  std::lock_guard lock(machine_.pc_lock());
  return uart_.receive_room();
}

void UartSlot::set_modem_status(const ModemStatus& status) {
  std::lock_guard lock(machine_.pc_lock());
  uart_.set_modem_status(status);
}

}  // namespace pc
