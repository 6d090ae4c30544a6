// The real clock.
#include "pc/clock.h"

#include <chrono>

namespace pc {

// Reads the steady clock, which never goes back, so the difference between two readings is elapsed
// time.
std::uint64_t RealClock::now_us() const {
  const auto since_epoch = std::chrono::steady_clock::now().time_since_epoch();
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::microseconds>(since_epoch).count());
}

}  // namespace pc
