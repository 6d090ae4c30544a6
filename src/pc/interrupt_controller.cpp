// Interrupt delivery and the CPU's interrupt flag.
#include "pc/interrupt_controller.h"

namespace pc {

// Turns pending 8259 requests into handler calls through the vector table, with t_delivering
// marking the running handler so that deliverable() refuses nested ones and disable() and enable()
// leave the flag alone.
InterruptController::InterruptController(IoBus& bus, std::uint8_t pic_mask, int pic_vector_base,
                                         InterruptHandler irq_handler)
    : bus_(bus), pic_(pic_mask, pic_vector_base) {
  for (int irq = 0; irq < Pic::kLines; ++irq) {
    vectors_[static_cast<std::size_t>(pic_vector_base + irq)] = irq_handler;
  }
}

int InterruptController::deliver() {
  int taken = 0;
  for (; taken < kMaxDeliveriesAtOnce && deliverable(); ++taken) {
    // Acknowledging comes before the null test, so a request whose vector is empty is still taken
    // and counts towards the limit.
    if (InterruptHandler handler = vectors_[static_cast<std::size_t>(pic_.acknowledge())]) {
      t_delivering = this;
      handler();
      t_delivering = nullptr;
    }
  }
  return taken;
}

InterruptHandler InterruptController::vector(int vector) const {
  return vectors_.at(static_cast<std::size_t>(vector));
}

void InterruptController::set_vector(int vector, InterruptHandler handler) {
  vectors_.at(static_cast<std::size_t>(vector)) = handler;
}

void InterruptController::disable() {
  if (!in_handler()) enabled_ = false;
}

void InterruptController::enable() {
  if (!in_handler()) enabled_ = true;
}

}  // namespace pc
