// A serial device line's own thread, blocked in the kernel until one of the
// device's modem-status inputs changes, so that a line at rest costs no
// wake-ups. It ends when destroyed: a signal of its own interrupts the wait.
#pragma once
#include <atomic>
#include <functional>
#include <future>
#include <thread>

#include "peripherals/lines/modem_status_source.h"

namespace peripherals {

class ModemStatusWatch {
 public:
  // changed() after each change; ended(cannot_wait) once, when waiting has
  // failed for good: cannot_wait when the driver does not support it, false
  // when the device has gone. Both are called on the watch's thread and must
  // not wait for whoever destroys the watch.
  ModemStatusWatch(ModemStatusSource& source, std::function<void()> changed,
                   std::function<void(bool cannot_wait)> ended);
  // Interrupts the wait and joins the thread; neither callback runs after.
  ~ModemStatusWatch();
  ModemStatusWatch(const ModemStatusWatch&) = delete;
  ModemStatusWatch& operator=(const ModemStatusWatch&) = delete;

 private:
  void run();

  ModemStatusSource& source_;
  std::function<void()> changed_;
  std::function<void(bool)> ended_;
  std::atomic<bool> stopping_{false};
  std::promise<void> finished_;
  std::future<void> finished_future_ = finished_.get_future();
  std::thread thread_;
};

}  // namespace peripherals
