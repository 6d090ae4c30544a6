// Interrupt delivery: the 8259, the vector table and the CPU's interrupt
// flag. The CPU takes a request at the points a PC's program would let it in
// that the program can see: in the PC's waiting services, at enable(), and
// right after an outportb that lets one through. There, while the flag is
// set and the 8259 has a request, it acknowledges it and runs the vector's
// handler, as a CPU takes the next interrupt right after the return from the
// last. A handler's port accesses go straight to the bus; its cli and sti do
// nothing. Everything here is the CPU's own.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

#include "dos/dos.h"
#include "pc/io_bus.h"
#include "pc/pic.h"

namespace pc {

class InterruptController {
 public:
  static constexpr int kVectors = 256;
  // Handlers run at one point before the program gets the CPU back (a
  // handler that never clears its cause would otherwise hold it for ever);
  // the rest are taken at the next point.
  static constexpr int kMaxDeliveriesAtOnce = 256;

  // The 8259 starts with pic_mask, IRQ n on vector pic_vector_base + n, each
  // of which starts at irq_handler (the BIOS's). bus: where the handlers'
  // port accesses go.
  InterruptController(IoBus& bus, std::uint8_t pic_mask, int pic_vector_base,
                      InterruptHandler irq_handler);

  // The 8259's ports, for the bus.
  IoDevice& pic_ports() { return pic_; }

  // True inside a handler. Inline, as every port access asks.
  static bool in_handler() { return t_delivering != nullptr; }
  // Inside a handler: the bus its port accesses go to.
  static IoBus& handler_bus() { return t_delivering->bus_; }

  // The level of an IRQ line changed; the request is taken at the next point.
  void set_irq(int irq, bool level) { pic_.set_line(irq, level); }
  // The CPU would take a request now.
  bool deliverable() const { return enabled_ && !in_handler() && pic_.pending(); }
  // Runs handlers while one is deliverable, at most kMaxDeliveriesAtOnce;
  // returns how many ran.
  int deliver();

  InterruptHandler vector(int vector) const;
  void set_vector(int vector, InterruptHandler handler);

  // The CPU's interrupt flag (cli and sti). Inside a handler they change
  // nothing.
  void disable();
  void enable();
  bool enabled() const { return enabled_; }
  // A program that ends inside a disabled section leaves the flag set.
  void program_ended() { enabled_ = true; }

 private:
  // The controller whose handler is running on this thread.
  static inline thread_local InterruptController* t_delivering = nullptr;

  IoBus& bus_;
  Pic pic_;
  std::array<InterruptHandler, kVectors> vectors_{};
  bool enabled_ = true;
};

}  // namespace pc
