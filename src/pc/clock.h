// The one clock all waiting goes through: delay(), UART pacing, peripheral
// timers. The real clock sleeps; the test clock advances at once and records
// every wait, so tests check timings without waiting for them.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace pc {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t now_us() const = 0;
  // A virtual clock moves only when told to; the machine then fires its timers
  // itself instead of waiting for them.
  virtual bool is_virtual() const = 0;
};

class RealClock final : public Clock {
 public:
  std::uint64_t now_us() const override;
  bool is_virtual() const override { return false; }
};

class TestClock final : public Clock {
 public:
  struct Wait {
    std::uint64_t at_us;
    std::uint64_t duration_us;
  };

  std::uint64_t now_us() const override;
  bool is_virtual() const override { return true; }

  // Moves time forward and tells the listener (the machine, which fires the
  // timers that have come due).
  void advance_us(std::uint64_t duration_us);
  // A wait of the program (delay): recorded, then time advances.
  void wait_us(std::uint64_t duration_us);
  std::vector<Wait> waits() const;

  // The listener is told after each step of an advance and returns once the
  // timers due by then have fired. With a deadline source (the earliest
  // pending timer) time stops at every deadline on the way, so each timer
  // fires at its own time and sees the clock read exactly that.
  void set_listener(std::function<void()> listener);
  void set_next_deadline(std::function<std::optional<std::uint64_t>()> next_deadline);

 private:
  void advance_to_locked(std::uint64_t target_us);

  std::mutex advance_mutex_;  // one advance at a time, listener calls included
  mutable std::mutex mutex_;
  std::uint64_t now_us_ = 0;
  std::vector<Wait> waits_;
  std::function<void()> listener_;
  std::function<std::optional<std::uint64_t>()> next_deadline_;
};

}  // namespace pc
