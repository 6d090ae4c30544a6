// The interrupt gate. The gate is its own lock: the analysis takes these
// functions at their word.
#include "pc/interrupt_gate.h"

namespace pc {

bool InterruptGate::try_acquire() NO_THREAD_SAFETY_ANALYSIS {
  bool expected = false;
  return held_.compare_exchange_strong(expected, true);
}

void InterruptGate::acquire() NO_THREAD_SAFETY_ANALYSIS {
  if (try_acquire()) return;
  MutexLock lock(mutex_);
  ++waiters_;
  lock.wait(released_, [this]() NO_THREAD_SAFETY_ANALYSIS { return try_acquire(); });
  --waiters_;
}

void InterruptGate::release() NO_THREAD_SAFETY_ANALYSIS {
  held_ = false;
  if (waiters_.load() == 0) return;
  // Under the mutex, so the wake cannot fall between a waiter's failed try
  // and its sleep.
  { MutexLock lock(mutex_); }
  released_.notify_one();
}

}  // namespace pc
