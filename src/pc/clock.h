// The one clock all waiting goes through: delay(), UART pacing, peripheral
// timers. The real clock sleeps; the test clock advances at once and records
// every wait, so tests check timings without waiting for them.
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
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

  void set_listener(std::function<void()> listener);

 private:
  mutable std::mutex mutex_;
  std::uint64_t now_us_ = 0;
  std::vector<Wait> waits_;
  std::function<void()> listener_;
};

}  // namespace pc
