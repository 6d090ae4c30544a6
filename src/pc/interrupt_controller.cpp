// Interrupt delivery and the CPU's interrupt flag.
#include "pc/interrupt_controller.h"

namespace pc {

namespace {
// Interrupts taken in one go before the loop gives the event loop a turn (a
// line's reads, timers, a power-off).
constexpr int kMaxDeliveriesPerTurn = 256;
}  // namespace

InterruptController::InterruptController(PcLock& pc_lock, IoBus& bus, MachineThread& thread,
                                         ActivityMonitor& activity, std::uint8_t pic_mask,
                                         int pic_vector_base, InterruptHandler irq_handler)
    : pc_lock_(pc_lock),
      bus_(bus),
      thread_(thread),
      activity_(activity),
      pic_(pic_mask, pic_vector_base) {
  for (int irq = 0; irq < Pic::kLines; ++irq) {
    vectors_[static_cast<std::size_t>(pic_vector_base + irq)] = irq_handler;
  }
}

void InterruptController::set_irq_locked(int irq, bool level) {
  pc_lock_.assert_held();
  pic_.set_line(irq, level);
  request_delivery_locked();
}

void InterruptController::request_delivery_locked() {
  pc_lock_.assert_held();
  // The delivery loop looks for the next request itself after each handler,
  // so asking for one from inside it is moot.
  if (in_handler() || !pic_.pending()) return;
  // One delivery in the queue is enough: it delivers whatever is pending
  // when it runs, and asks again after each handler.
  if (delivery_requested_.exchange(true)) return;
  thread_.post([this] { deliver(); });
}

InterruptHandler InterruptController::vector_locked(int vector) const {
  pc_lock_.assert_held();
  return vectors_.at(static_cast<std::size_t>(vector));
}

void InterruptController::set_vector_locked(int vector, InterruptHandler handler) {
  pc_lock_.assert_held();
  vectors_.at(static_cast<std::size_t>(vector)) = handler;
}

void InterruptController::deliver() {
  // Cleared before the gate is tried: a request made after this point posts
  // again, so an enable() racing with a failed try is never lost.
  delivery_requested_ = false;
  // One event for the whole run of handlers: a CPU asleep on the idle rule
  // wakes once to find all their bytes.
  struct EventAfterwards {
    ActivityMonitor& activity;
    int taken = 0;
    ~EventAfterwards() {
      if (taken > 0) activity.event();
    }
  } handled{activity_};
  if (!gate_.try_acquire()) return;  // interrupts are off; enable() asks again
  {
    // Gate and PC lock are taken once for the whole run; a CPU waiting in
    // disable() ends it, as it would get in between two interrupts.
    PcLockGuard lock(pc_lock_);
    for (; handled.taken < kMaxDeliveriesPerTurn && !gate_.contended(); ++handled.taken) {
      if (!pic_.pending()) {
        gate_.release();
        return;
      }
      if (InterruptHandler handler = vectors_[static_cast<std::size_t>(pic_.acknowledge())]) {
        t_delivering = this;
        handler();
        t_delivering = nullptr;
      }
    }
  }
  gate_.release();
  PcLockGuard lock(pc_lock_);
  request_delivery_locked();
}

void InterruptController::disable() {
  if (in_handler() || cpu_disabled_) return;
  gate_.acquire();
  cpu_disabled_ = true;
}

void InterruptController::enable() {
  if (in_handler() || !cpu_disabled_) return;
  cpu_disabled_ = false;
  gate_.release();
  PcLockGuard lock(pc_lock_);
  request_delivery_locked();
}

void InterruptController::program_ended() {
  if (!cpu_disabled_) return;
  cpu_disabled_ = false;
  gate_.release();
}

}  // namespace pc
