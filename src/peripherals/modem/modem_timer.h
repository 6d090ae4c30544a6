// One of the modem's timers (S7's wait for carrier, S12's escape guard, the
// ring and RI, S25's DTR detect) on the machine's clock: setting it again
// replaces what was pending, cancelling drops it. Set, cancelled and fired on
// the machine's event loop, where a cancel takes the timer out of the queue
// before it can come due, so a callback never runs once its timer was
// cancelled or set again.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include "pc/line.h"

namespace peripherals::modem {

class ModemTimer {
 public:
  ModemTimer() = default;
  ModemTimer(const ModemTimer&) = delete;
  ModemTimer& operator=(const ModemTimer&) = delete;

  void set(pc::LineHost& host, std::uint64_t delay_us, std::function<void()> fn);
  void cancel(pc::LineHost& host);

 private:
  std::optional<pc::LineHost::TimerId> id_;
};

}  // namespace peripherals::modem
