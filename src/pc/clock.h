// The one clock all waiting goes through: delay(), UART pacing, peripheral
// timers. The real clock runs by itself; a virtual clock (the tests') stands
// still until the machine moves it, in the program's delays and when a test
// advances it, so tests check timings without waiting for them.
#pragma once
#include <cstdint>

namespace pc {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint64_t now_us() const = 0;
  virtual bool is_virtual() const { return false; }
  // A virtual clock: the machine moves it on to at_us (never back), one
  // timer's deadline at a time.
  virtual void move_to(std::uint64_t /*at_us*/) {}
  // A virtual clock: the program waits duration_us from now (a delay), which
  // the clock may keep a record of for tests.
  virtual void program_waits(std::uint64_t /*duration_us*/) {}
};

class RealClock final : public Clock {
 public:
  std::uint64_t now_us() const override;
};

}  // namespace pc
