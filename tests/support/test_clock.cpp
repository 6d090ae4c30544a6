// The tests' virtual clock.
#include "support/test_clock.h"

#include "pc/machine.h"

namespace support {

void TestClock::move_to(std::uint64_t at_us) {
  // Time never runs backwards: at 500, a move to 300 changes nothing.
  if (at_us > now_us_.load()) now_us_.store(at_us);
}

void TestClock::program_waits(std::uint64_t duration_us) {
  std::lock_guard lock(mutex_);
  // Only a record: the clock does not move here, so at_us is the time at which the wait was
  // reported.
  waits_.push_back({now_us_.load(), duration_us});
}

void TestClock::advance_us(std::uint64_t duration_us) {
  if (pc::Machine* machine = machine_.load()) {
    machine->advance_clock_us(duration_us);
  } else {
    move_to(now_us_.load() + duration_us);
  }
}

std::vector<TestClock::Wait> TestClock::waits() const {
  std::lock_guard lock(mutex_);
  return waits_;
}

}  // namespace support
