// The machine's timers, on a real clock and on a virtual one.
#include "pc/machine_timers.h"

#include <chrono>

namespace pc {

MachineTimers::MachineTimers(Clock& clock, asio::io_context& io) : clock_(clock), real_timer_(io) {}

MachineTimers::Id MachineTimers::schedule_after_us(std::uint64_t delay_us,
                                                   std::function<void()> fn) {
  const std::uint64_t deadline_us = clock_.now_us() + delay_us;
  const auto [id, earliest] = queue_.add(deadline_us, std::move(fn));
  // A run of timers sets the asio timer once, at its end.
  if (!clock_.is_virtual() && earliest && !firing_) arm_real_timer();
  return id;
}

void MachineTimers::cancel(Id id) { queue_.cancel(id); }

std::size_t MachineTimers::fire_due() {
  std::size_t fired = 0;
  firing_ = true;
  while (std::function<void()> fn = queue_.take_due(clock_.now_us())) {
    fn();
    ++fired;
  }
  firing_ = false;
  if (fired != 0 && !clock_.is_virtual()) arm_real_timer();
  return fired;
}

void MachineTimers::clear() {
  queue_.clear();
  armed_us_.reset();
  real_timer_.cancel();
}

void MachineTimers::arm_real_timer() {
  // One asio timer, set to the earliest deadline. One already set no later
  // is left alone: setting it again costs a system call, and a timer that
  // goes off early only finds nothing due and is set again.
  const std::optional<std::uint64_t> deadline_us = queue_.next_deadline();
  if (!deadline_us) return;
  if (armed_us_ && *armed_us_ <= *deadline_us) return;
  armed_us_ = deadline_us;
  const std::uint64_t now_us = clock_.now_us();
  const std::uint64_t wait_us = *deadline_us > now_us ? *deadline_us - now_us : 0;
  real_timer_.expires_after(std::chrono::microseconds(wait_us));
  real_timer_.async_wait([this](const asio::error_code& error) {
    if (error == asio::error::operation_aborted) return;
    armed_us_.reset();
    fire_due();
    arm_real_timer();
  });
}

}  // namespace pc
