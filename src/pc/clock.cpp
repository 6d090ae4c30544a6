// The real clock and the test clock.
#include "pc/clock.h"

#include <algorithm>
#include <chrono>

namespace pc {

std::uint64_t RealClock::now_us() const {
  const auto since_epoch = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count());
}

std::uint64_t TestClock::now_us() const {
  std::lock_guard lock(mutex_);
  return now_us_;
}

void TestClock::advance_us(std::uint64_t duration_us) {
  std::lock_guard advancing(advance_mutex_);
  advance_to_locked(now_us() + duration_us);
}

void TestClock::wait_us(std::uint64_t duration_us) {
  std::lock_guard advancing(advance_mutex_);
  std::uint64_t start_us;
  {
    std::lock_guard lock(mutex_);
    start_us = now_us_;
    waits_.push_back({start_us, duration_us});
  }
  advance_to_locked(start_us + duration_us);
}

void TestClock::advance_to_locked(std::uint64_t target_us) {
  std::function<void()> listener;
  std::function<std::optional<std::uint64_t>()> next_deadline;
  {
    std::lock_guard lock(mutex_);
    listener = listener_;
    next_deadline = next_deadline_;
  }
  for (;;) {
    const std::optional<std::uint64_t> deadline =
        next_deadline ? next_deadline() : std::nullopt;
    const bool last = !deadline || *deadline >= target_us;
    {
      std::lock_guard lock(mutex_);
      now_us_ = last ? target_us : std::max(now_us_, *deadline);
    }
    if (listener) listener();
    if (last) return;
  }
}

std::vector<TestClock::Wait> TestClock::waits() const {
  std::lock_guard lock(mutex_);
  return waits_;
}

void TestClock::set_listener(std::function<void()> listener) {
  std::lock_guard lock(mutex_);
  listener_ = std::move(listener);
}

void TestClock::set_next_deadline(std::function<std::optional<std::uint64_t>()> next_deadline) {
  std::lock_guard lock(mutex_);
  next_deadline_ = std::move(next_deadline);
}

}  // namespace pc
