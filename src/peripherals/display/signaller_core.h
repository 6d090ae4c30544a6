// Where the display waits while it has nothing to draw: on the core the CPU
// thread last woke it from. The CPU thread sleeps in its own wait on that
// core too, and the kernel wakes a thread where it last ran when that core
// is free, so the first change after a quiet spell (an echo, a single byte)
// wakes the display on a core that is already awake, instead of waking a
// second, idle one. A core's wake-up from idle costs about 100 us in a
// virtual machine, more than the whole draw. Once awake the display may run
// anywhere it is allowed again, so under load it draws beside the CPU thread.
#pragma once
#include <sched.h>

#include <atomic>

namespace peripherals {

class SignallerCore {
 public:
  // The cores the constructing thread may run on, which the display thread
  // started after it inherits.
  SignallerCore();

  // On the CPU thread, as it signals a change.
  void note() { core_.store(sched_getcpu(), std::memory_order_relaxed); }

  // On the display thread, before it sleeps until the next change: onto the
  // core noted last, if it is one of its own.
  void wait_there();
  // On the display thread, once it is awake: anywhere it may run again.
  void go_anywhere();

  // The core noted last; -1 before the first.
  int noted() const { return core_.load(std::memory_order_relaxed); }
  // The one core it waits on; -1 while it may run anywhere.
  int waits_on() const { return pinned_core_; }

 private:
  cpu_set_t allowed_{};
  bool known_ = false;
  int pinned_core_ = -1;
  std::atomic<int> core_{-1};
};

}  // namespace peripherals
