// The display thread's affinity, moved with sched_setaffinity: a failure (a
// core taken away since) leaves it where it was, which is only slower.
#include "peripherals/display/signaller_core.h"

namespace peripherals {

SignallerCore::SignallerCore() { known_ = sched_getaffinity(0, sizeof allowed_, &allowed_) == 0; }

void SignallerCore::wait_there() {
  const int core = noted();
  if (!known_ || core == pinned_core_ || core < 0 || core >= CPU_SETSIZE ||
      !CPU_ISSET(core, &allowed_))
    return;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(core, &one);
  if (sched_setaffinity(0, sizeof one, &one) == 0) pinned_core_ = core;
}

void SignallerCore::go_anywhere() {
  if (pinned_core_ < 0) return;
  sched_setaffinity(0, sizeof allowed_, &allowed_);
  pinned_core_ = -1;
}

}  // namespace peripherals
