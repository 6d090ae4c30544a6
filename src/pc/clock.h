// The one clock all waiting goes through: delay(), UART pacing, peripheral
// timers. The real clock sleeps; the test clock advances at once and records
// every wait, so tests check timings without waiting for them.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "pc/mutex.h"
#include "pc/pc_lock.h"
#include "pc/thread_annotations.h"

namespace pc {

// What a machine hears from a virtual clock, which moves only when told to:
// the machine's timers fire as it steps.
class ClockObserver {
 public:
  virtual ~ClockObserver() = default;
  // Before time moves: returns once whatever was set off so far has happened.
  virtual void before_advance() = 0;
  // The earliest pending deadline: a step stops there.
  virtual std::optional<std::uint64_t> next_deadline() const = 0;
  // After each step; returns once the timers due by then have fired.
  virtual void stepped() = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t now_us() const = 0;
  // A virtual clock moves only when told to; the machine then fires its timers
  // itself instead of waiting for them.
  virtual bool is_virtual() const = 0;
  // A wait of the program (delay). A virtual clock records it and moves on by
  // it at once; the real clock sleeps (the machine does its own sleeping, so
  // that a power-off cuts the wait short).
  virtual void wait_us(std::uint64_t duration_us) = 0;
  // The machine on a virtual clock (nullptr: none); a real clock tells nothing.
  virtual void set_observer(ClockObserver*) {}
};

class RealClock final : public Clock {
 public:
  std::uint64_t now_us() const override;
  bool is_virtual() const override { return false; }
  void wait_us(std::uint64_t duration_us) override;
};

class TestClock final : public Clock {
 public:
  struct Wait {
    std::uint64_t at_us;
    std::uint64_t duration_us;
  };

  std::uint64_t now_us() const override;
  bool is_virtual() const override { return true; }

  // Moves time forward. The observer settles first, and is told after each
  // step of the advance: time stops at every deadline on the way, so each
  // timer fires at its own time and sees the clock read exactly that.
  void advance_us(std::uint64_t duration_us);
  // Recorded, then time advances as advance_us does.
  void wait_us(std::uint64_t duration_us) override;
  std::vector<Wait> waits() const;

  void set_observer(ClockObserver* observer) override;

 private:
  void advance_to_locked(std::uint64_t target_us) REQUIRES(advance_mutex_);

  // One advance at a time, the observer's calls included (which may fire
  // timers, and so take the PC lock).
  Mutex advance_mutex_ ACQUIRED_BEFORE(mutex_, the_pc_lock);
  // Read under the PC lock (a UART's timing).
  mutable Mutex mutex_ ACQUIRED_AFTER(the_pc_lock);
  std::uint64_t now_us_ GUARDED_BY(mutex_) = 0;
  std::vector<Wait> waits_ GUARDED_BY(mutex_);
  ClockObserver* observer_ GUARDED_BY(mutex_) = nullptr;
};

}  // namespace pc
