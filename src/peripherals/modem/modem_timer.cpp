// The modem's timer.
#include "peripherals/modem/modem_timer.h"

namespace peripherals::modem {

// Keeps at most one timer pending per object, with id_ set just as long as it is.
void ModemTimer::set(pc::LineHost& host, std::uint64_t delay_us, std::function<void()> fn) {
  cancel(host);
  id_ = host.schedule_after_us(delay_us, [this, fn = std::move(fn)] {
    // Cleared before fn(), which may set this timer again, as ring() does; clearing afterwards
    // would lose the new id.
    id_.reset();
    fn();
  });
}

void ModemTimer::cancel(pc::LineHost& host) {
  if (id_) host.cancel_timer(*id_);
  id_.reset();
}

}  // namespace peripherals::modem
