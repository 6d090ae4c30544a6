// The tests' virtual clock: it stands still until moved, and keeps a record
// of every delay the program waited, so tests check timings without waiting
// for them. A test moves it with advance_us(); the machine it drives then
// fires each timer on the way at its own deadline.
#pragma once
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "pc/clock.h"

namespace pc {
class Machine;
}

namespace support {

class TestClock final : public pc::Clock {
 public:
  struct Wait {
    std::uint64_t at_us;
    std::uint64_t duration_us;
  };

  std::uint64_t now_us() const override { return now_us_.load(); }
  bool is_virtual() const override { return true; }
  void move_to(std::uint64_t at_us) override;
  void program_waits(std::uint64_t duration_us) override;

  // Moves time forward: through the machine it drives, which fires each
  // timer on the way at its own time and returns once it is idle again; with
  // none, time simply moves.
  void advance_us(std::uint64_t duration_us);
  std::vector<Wait> waits() const;

  // The machine this clock is the clock of (nullptr: none).
  void drive(pc::Machine* machine) { machine_ = machine; }

 private:
  std::atomic<std::uint64_t> now_us_{0};
  mutable std::mutex mutex_;
  std::vector<Wait> waits_;
  std::atomic<pc::Machine*> machine_{nullptr};
};

}  // namespace support
