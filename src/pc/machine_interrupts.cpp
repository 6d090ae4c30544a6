// Interrupt delivery and the CPU's interrupt flag. The machine thread takes
// the gate, then the PC lock, and while a request is pending acknowledges the
// 8259 and runs the vector's handler (whose register accesses use the PC lock
// already held), as a CPU takes the next interrupt right after the return
// from the last; then releases both. Lock order: gate before PC lock.
#include <mutex>

#include "pc/machine_impl.h"

namespace pc {

namespace {
// Interrupts taken in one go before the loop gives the event loop a turn (a
// line's reads, timers, a power-off).
constexpr int kMaxDeliveriesPerTurn = 256;
}  // namespace

void Machine::Impl::irq_inputs_changed_locked(int irq) {
  pc_lock.assert_held();
  // UARTs sharing an IRQ drive it together: the line is high while any is.
  bool level = false;
  for (const auto& slot : uarts) {
    if (slot->irq() == irq && slot->output()) level = true;
  }
  pic.set_line(irq, level);
  request_delivery_locked();
}

void Machine::Impl::request_delivery_locked() {
  pc_lock.assert_held();
  // The delivery loop looks for the next request itself after each handler,
  // so asking for one from inside it is moot.
  if (t_in_handler || !pic.pending()) return;
  // One delivery in the queue is enough: it delivers whatever is pending
  // when it runs, and asks again after each handler.
  if (delivery_requested.exchange(true)) return;
  thread.post([this] { deliver(); });
}

void Machine::Impl::deliver() {
  // Cleared before the gate is tried: a request made after this point posts
  // again, so an enable() racing with a failed try is never lost.
  delivery_requested = false;
  // One event for the whole run of handlers: a CPU asleep on the idle rule
  // wakes once to find all their bytes.
  struct EventAfterwards {
    ActivityMonitor& activity;
    int taken = 0;
    ~EventAfterwards() {
      if (taken > 0) activity.event();
    }
  } handled{activity};
  if (!gate.try_acquire()) return;  // interrupts are off; enable() asks again
  {
    // Gate and PC lock are taken once for the whole run; a CPU waiting in
    // disable() ends it, as it would get in between two interrupts.
    std::lock_guard lock(pc_lock);
    for (; handled.taken < kMaxDeliveriesPerTurn && !gate.contended(); ++handled.taken) {
      if (!pic.pending()) {
        gate.release();
        return;
      }
      if (InterruptHandler handler = vectors[static_cast<std::size_t>(pic.acknowledge())]) {
        t_in_handler = true;
        handler();
        t_in_handler = false;
      }
    }
  }
  gate.release();
  std::lock_guard lock(pc_lock);
  request_delivery_locked();
}

void Machine::Impl::program_made_room() {
  // Pairs with the fence in UartSlot::waiting_for_program().
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (!receiver_waiting.load(std::memory_order_relaxed)) return;
  std::lock_guard lock(pc_lock);
  receiver_waiting.store(false, std::memory_order_relaxed);
  for (auto& slot : uarts) slot->uart().program_made_room();
}

void Machine::disable_interrupts() {
  if (Impl::in_handler() || impl_->cpu_disabled) return;
  impl_->gate.acquire();
  impl_->cpu_disabled = true;
}

void Machine::enable_interrupts() {
  if (Impl::in_handler() || !impl_->cpu_disabled) return;
  impl_->cpu_disabled = false;
  impl_->gate.release();
  std::lock_guard lock(impl_->pc_lock);
  impl_->request_delivery_locked();
}

}  // namespace pc
