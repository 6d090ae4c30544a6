// The real clock and the test clock.
#include "pc/clock.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace pc {

std::uint64_t RealClock::now_us() const {
  const auto since_epoch = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count());
}

void RealClock::wait_us(std::uint64_t duration_us) {
  std::this_thread::sleep_for(std::chrono::microseconds(duration_us));
}

std::uint64_t TestClock::now_us() const {
  MutexLock lock(mutex_);
  return now_us_;
}

void TestClock::advance_us(std::uint64_t duration_us) {
  MutexLock advancing(advance_mutex_);
  advance_to_locked(now_us() + duration_us);
}

void TestClock::wait_us(std::uint64_t duration_us) {
  MutexLock advancing(advance_mutex_);
  std::uint64_t start_us;
  {
    MutexLock lock(mutex_);
    start_us = now_us_;
    waits_.push_back({start_us, duration_us});
  }
  advance_to_locked(start_us + duration_us);
}

void TestClock::advance_to_locked(std::uint64_t target_us) {
  ClockObserver* observer;
  {
    MutexLock lock(mutex_);
    observer = observer_;
  }
  if (observer) observer->before_advance();
  for (;;) {
    const std::optional<std::uint64_t> deadline =
        observer ? observer->next_deadline() : std::nullopt;
    const bool last = !deadline || *deadline >= target_us;
    {
      MutexLock lock(mutex_);
      now_us_ = last ? target_us : std::max(now_us_, *deadline);
    }
    if (observer) observer->stepped();
    if (last) return;
  }
}

std::vector<TestClock::Wait> TestClock::waits() const {
  MutexLock lock(mutex_);
  return waits_;
}

void TestClock::set_observer(ClockObserver* observer) {
  MutexLock lock(mutex_);
  observer_ = observer;
}

}  // namespace pc
