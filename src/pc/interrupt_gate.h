// The CPU's interrupt flag as a lock between two threads: the machine thread
// holds it while a handler runs, the CPU thread from disable() to enable().
// The machine only tries it, so it never waits on the CPU's disabled section.
// Taking and giving back a free gate is one atomic operation; the mutex and
// condition variable are only for a CPU that has to wait for a handler.
#pragma once
#include <atomic>
#include <condition_variable>

#include "pc/mutex.h"
#include "pc/thread_annotations.h"

namespace pc {

class CAPABILITY("interrupt gate") InterruptGate {
 public:
  void acquire() ACQUIRE();
  // Never fails while the gate is free.
  bool try_acquire() TRY_ACQUIRE(true);
  void release() RELEASE();
  // A CPU is waiting to take the gate.
  bool contended() const { return waiters_.load(std::memory_order_relaxed) > 0; }

 private:
  Mutex mutex_;
  std::condition_variable released_;
  std::atomic<bool> held_{false};
  std::atomic<int> waiters_{0};
};

}  // namespace pc
