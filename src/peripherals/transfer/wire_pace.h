// The line's rate during a transfer: characters per second from the UART's
// settings (bits per character: start, data, parity, stop) or from a fixed
// rate, spent from a bucket that fills with time on the machine's clock.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "pc/line.h"

namespace peripherals::transfer {

// Characters per second of settings on the wire; 0 for a line that is not paced.
inline std::uint32_t characters_per_second(const pc::LineSettings& settings,
                                           std::uint32_t fixed_bps) {
  const std::uint32_t bps = fixed_bps ? fixed_bps : settings.baud;
  const int bits = 1 + settings.data_bits + (settings.parity == 'N' ? 0 : 1) + settings.stop_bits;
  return bps / static_cast<std::uint32_t>(bits);
}

class WirePace {
 public:
  // cps 0: no pacing, every call gives all that is asked.
  void set_rate(std::uint32_t cps, std::uint64_t now_us) {
    refill(now_us);
    cps_ = cps;
    // At most a twentieth of a second's characters at once, and no fewer than one.
    burst_ = std::max<std::uint64_t>(1, cps / 20);
    if (cps_ && credit_us_ > burst_us()) credit_us_ = burst_us();
  }
  bool paced() const { return cps_ != 0; }
  // How many characters may go now.
  std::size_t allowance(std::uint64_t now_us) {
    if (!cps_) return SIZE_MAX;
    refill(now_us);
    return static_cast<std::size_t>(credit_us_ * cps_ / 1'000'000);
  }
  void spend(std::size_t characters) {
    if (!cps_) return;
    const std::uint64_t cost = characters * 1'000'000 / cps_;
    credit_us_ = credit_us_ > cost ? credit_us_ - cost : 0;
  }
  // When the next character may go, in microseconds from the last refill.
  std::uint64_t wait_us() const {
    if (!cps_) return 0;
    const std::uint64_t one = 1'000'000 / cps_ + 1;
    return credit_us_ >= one ? 0 : one - credit_us_;
  }

 private:
  std::uint64_t burst_us() const { return burst_ * 1'000'000 / cps_ + 1'000'000 / cps_; }
  void refill(std::uint64_t now_us) {
    if (cps_ && now_us > last_us_)
      credit_us_ = std::min(burst_us(), credit_us_ + (now_us - last_us_));
    last_us_ = now_us;
  }

  std::uint32_t cps_ = 0;
  std::uint64_t burst_ = 1;
  std::uint64_t credit_us_ = 0;  // time on the wire saved up
  std::uint64_t last_us_ = 0;
};

}  // namespace peripherals::transfer
