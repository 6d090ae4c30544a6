// Delay, the key poll and the key wait.
#include "pc/idle_rule.h"

namespace pc {

void IdleRule::delay_ms(unsigned ms) {
  room_.cpu_came_back();
  const std::uint64_t duration_us = std::uint64_t{ms} * 1000;
  if (!clock_.is_virtual()) {
    activity_.sleep_us(duration_us);
    activity_.time_passed();
    return;
  }
  // Settling on both sides of the wait makes timing exact: whatever the
  // program started reaches the line before time moves, and whatever the
  // wait set off has happened when delay() returns.
  activity_.events();  // throws once the machine is off
  thread_.settle();
  clock_.wait_us(duration_us);
  thread_.settle();
  activity_.events();
  activity_.time_passed();
}

bool IdleRule::poll_key() {
  room_.cpu_came_back();
  for (;;) {
    const std::uint64_t seen = activity_.events();
    if (!keyboard_.empty()) return true;
    if (activity_.changed_since_last_look(seen)) return false;
  }
}

void IdleRule::wait_key() {
  room_.cpu_came_back();
  for (;;) {
    const std::uint64_t seen = activity_.events();
    if (!keyboard_.empty()) return;
    activity_.wait_for_event(seen);
  }
}

}  // namespace pc
