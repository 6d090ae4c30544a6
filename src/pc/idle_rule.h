// The CPU's waits and the idle rule. Every PC service that waits runs the
// machine's event loop until its condition holds: the lines' I/O, the
// timers and the handlers the requests they raise let in all run here, on
// the CPU, as a PC's CPU serves its interrupts while the program waits. A
// program that polls the keyboard while nothing happens blocks in the poll
// until something does (a key, a line's event, a timer), so its busy loop
// costs no CPU time; a delay since the last look counts as something. Every
// wait is also where the CPU comes back to the PC, which lets a receiver
// waiting for the program's room look again.
//
// A wait of the program's own that spins on memory without calling the PC
// gives the CPU no point to run the loop or a handler, so it would spin for
// ever: the program's one such wait, AsyncOut on a full transmit ring, is
// never reached, because even at the slowest pace the machine allows each
// byte leaves before send_string queues the next
// (tests/program/transmit_ring_test.cpp).
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "pc/clock.h"
#include "pc/event_loop.h"
#include "pc/interrupt_controller.h"
#include "pc/keyboard.h"
#include "pc/machine_timers.h"
#include "pc/uart_slot.h"

namespace pc {

class IdleRule {
 public:
  // Rounds of run_ready() a key wait or delay makes between two looks at its
  // condition: enough for what a busy line brings at once, bounded so that a
  // handler that never clears its cause still lets the program run.
  static constexpr std::size_t kRoundsPerLook = 4096;
  static constexpr std::size_t kAll = SIZE_MAX;

  IdleRule(Clock& clock, Keyboard& keyboard, EventLoop& loop, MachineTimers& timers,
           InterruptController& interrupts, std::vector<std::unique_ptr<UartSlot>>& uarts,
           const std::atomic<bool>& off)
      : clock_(clock),
        keyboard_(keyboard),
        loop_(loop),
        timers_(timers),
        interrupts_(interrupts),
        uarts_(uarts),
        off_(off) {}

  // The program's waits. Each throws PowerOff once the machine is off.
  void delay_ms(unsigned ms);
  // Returns true when a key is waiting; blocks first while none is and
  // nothing has happened since the last look.
  bool poll_key();
  // Blocks until a key is waiting.
  void wait_key();

  // Right after a port access or enable(): the handlers a request lets in.
  void take_interrupts() {
    if (interrupts_.deliverable()) events_ += static_cast<std::uint64_t>(interrupts_.deliver());
  }
  // Runs what is ready (posted work, I/O that has come, timers due and the
  // handlers they let in) until nothing is, for at most rounds handlers;
  // returns how many ran.
  std::size_t run_ready(std::size_t rounds = kAll);
  // A virtual clock moves on to target_us, stopping at each timer's deadline
  // on the way so that each fires at its own time, with what is ready run at
  // every stop.
  void advance_to(std::uint64_t target_us);

 private:
  // Runs one ready handler (block: waits for one) and then the timers due
  // and the handlers they let in; returns how many ran.
  std::size_t step(bool block);
  void cpu_came_back();
  void throw_if_off() const;

  Clock& clock_;
  Keyboard& keyboard_;
  EventLoop& loop_;
  MachineTimers& timers_;
  InterruptController& interrupts_;
  std::vector<std::unique_ptr<UartSlot>>& uarts_;
  const std::atomic<bool>& off_;

  // Everything that ran on the CPU for the machine: what the program may
  // find changed when it looks.
  std::uint64_t events_ = 0;
  // No look yet (or time has passed since): the next poll reports a change.
  static constexpr std::uint64_t kNoLook = ~std::uint64_t{0};
  std::uint64_t last_look_ = kNoLook;
};

}  // namespace pc
