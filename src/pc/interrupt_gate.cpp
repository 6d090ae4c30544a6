// The interrupt gate.
#include "pc/interrupt_gate.h"

namespace pc {

bool InterruptGate::try_acquire() {
  bool expected = false;
  return held_.compare_exchange_strong(expected, true);
}

void InterruptGate::acquire() {
  if (try_acquire()) return;
  std::unique_lock lock(mutex_);
  ++waiters_;
  released_.wait(lock, [this] { return try_acquire(); });
  --waiters_;
}

void InterruptGate::release() {
  held_ = false;
  if (waiters_.load() == 0) return;
  // Under the mutex, so the wake cannot fall between a waiter's failed try
  // and its sleep.
  { std::lock_guard lock(mutex_); }
  released_.notify_one();
}

}  // namespace pc
