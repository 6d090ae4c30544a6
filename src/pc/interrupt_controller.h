// Interrupt delivery: the 8259, the vector table, the CPU's interrupt flag
// (the gate) and the machine thread's delivery loop. The loop takes the gate,
// then the PC lock, and while a request is pending acknowledges the 8259 and
// runs the vector's handler, as a CPU takes the next interrupt right after the
// return from the last; then gives both back. A handler's register accesses
// use the PC lock the loop holds; its cli and sti do nothing.
#pragma once
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "dos/dos.h"
#include "pc/activity_monitor.h"
#include "pc/interrupt_gate.h"
#include "pc/io_bus.h"
#include "pc/machine_thread.h"
#include "pc/pc_lock.h"
#include "pc/pic.h"
#include "pc/thread_annotations.h"

namespace pc {

class InterruptController {
 public:
  static constexpr int kVectors = 256;

  // The 8259 starts with pic_mask, IRQ n on vector pic_vector_base + n, each
  // of which starts at irq_handler (the BIOS's). bus: where the handlers'
  // port accesses go.
  InterruptController(PcLock& pc_lock, IoBus& bus, MachineThread& thread, ActivityMonitor& activity,
                      std::uint8_t pic_mask, int pic_vector_base, InterruptHandler irq_handler);

  // The 8259's ports, for the bus.
  IoDevice& pic_ports() REQUIRES(the_pc_lock) { return pic_; }

  // True inside a handler the delivery loop runs, on its thread, which holds
  // the PC lock and the gate. Inline, as every port access asks.
  static bool in_handler() { return t_delivering != nullptr; }
  // Inside a handler: the bus its port accesses go to, under the PC lock the
  // loop holds for them, so an access needs neither the machine nor a lock.
  static IoBus& handler_bus() ASSERT_CAPABILITY(the_pc_lock) {
    t_delivering->pc_lock_.assert_held();
    return t_delivering->bus_;
  }

  // PC lock held. The level of an IRQ line changed; a request the CPU would
  // take now is delivered.
  void set_irq_locked(int irq, bool level) REQUIRES(the_pc_lock);
  // After every port access: a request the access let through is delivered.
  void request_delivery_locked() REQUIRES(the_pc_lock);
  // Machine thread: a delivery asked for since the last one runs now rather
  // than when its posted job comes round (which then finds nothing to do).
  void deliver_requested() EXCLUDES(the_pc_lock) {
    if (delivery_requested_) deliver();
  }
  InterruptHandler vector_locked(int vector) const REQUIRES(the_pc_lock);
  void set_vector_locked(int vector, InterruptHandler handler) REQUIRES(the_pc_lock);

  // The CPU's interrupt flag (cli and sti), CPU thread. disable() waits for a
  // running handler to return. The CPU holds the gate from one call to the
  // other, which the analysis, following a lock within a function, cannot see.
  void disable() NO_THREAD_SAFETY_ANALYSIS;
  void enable() NO_THREAD_SAFETY_ANALYSIS;
  // A program that ends inside a disabled section leaves the gate open.
  void program_ended() NO_THREAD_SAFETY_ANALYSIS;

 private:
  void deliver() EXCLUDES(the_pc_lock);  // machine thread

  // The controller whose loop is running a handler on this thread.
  static inline thread_local InterruptController* t_delivering = nullptr;

  PcLock& pc_lock_;
  IoBus& bus_ GUARDED_BY(the_pc_lock);
  MachineThread& thread_;
  ActivityMonitor& activity_;
  InterruptGate gate_ ACQUIRED_BEFORE(the_pc_lock);
  Pic pic_ GUARDED_BY(the_pc_lock);
  std::array<InterruptHandler, kVectors> vectors_ GUARDED_BY(the_pc_lock){};
  bool cpu_disabled_ = false;  // the CPU thread's own
  std::atomic<bool> delivery_requested_{false};
};

}  // namespace pc
