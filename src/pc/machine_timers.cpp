// The machine's timers, on a real clock and on a virtual one.
#include "pc/machine_timers.h"

#include <chrono>

namespace pc {

MachineTimers::MachineTimers(Clock& clock, asio::io_context& io) : clock_(clock), real_timer_(io) {}

MachineTimers::Id MachineTimers::schedule_after_us(std::uint64_t delay_us,
                                                   std::function<void()> fn) {
  const std::uint64_t deadline_us = clock_.now_us() + delay_us;
  const auto [id, earliest] = queue_.add(deadline_us, std::move(fn));
  if (earliest) real_timer_stale_ = true;
  return id;
}

void MachineTimers::cancel(Id id) {
  const std::optional<std::uint64_t> before = queue_.next_deadline();
  queue_.cancel(id);
  if (queue_.next_deadline() != before) real_timer_stale_ = true;
}

std::size_t MachineTimers::fire_due() {
  std::size_t fired = 0;
  while (std::function<void()> fn = queue_.take_due(clock_.now_us())) {
    fn();
    ++fired;
  }
  if (fired != 0) real_timer_stale_ = true;
  return fired;
}

void MachineTimers::clear() {
  queue_.clear();
  armed_us_.reset();
  real_timer_stale_ = false;
  real_timer_.cancel();
}

void MachineTimers::arm_real_timer() {
  if (!real_timer_stale_ || clock_.is_virtual()) return;
  real_timer_stale_ = false;
  // One asio timer, set to the earliest deadline, once the CPU's piece of
  // work that moved it has returned: a timer cancelled and set again later
  // in the same piece (a paced receiver's, at each read) costs one system
  // call, and none wakes the CPU for nothing.
  const std::optional<std::uint64_t> deadline_us = queue_.next_deadline();
  if (deadline_us == armed_us_) return;
  armed_us_ = deadline_us;
  if (!deadline_us) {
    real_timer_.cancel();
    return;
  }
  const std::uint64_t now_us = clock_.now_us();
  const std::uint64_t wait_us = *deadline_us > now_us ? *deadline_us - now_us : 0;
  real_timer_.expires_after(std::chrono::microseconds(wait_us));
  real_timer_.async_wait([this](const asio::error_code& error) {
    if (error == asio::error::operation_aborted) return;
    armed_us_.reset();
    real_timer_stale_ = true;
    fire_due();
  });
}

}  // namespace pc
