// The machine's timers, on a real clock and on a virtual one.
#include "pc/machine_timers.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdint>
#include <system_error>

namespace pc {

MachineTimers::MachineTimers(Clock& clock, asio::io_context& io) : clock_(clock), real_timer_(io) {
  if (clock_.is_virtual()) return;
  const int fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
  if (fd < 0) throw std::system_error(errno, std::generic_category(), "timerfd_create");
  real_timer_.assign(fd);
}

MachineTimers::~MachineTimers() {
  asio::error_code ignored;
  real_timer_.close(ignored);
}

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
  real_timer_stale_ = false;
  if (armed_us_) set_real_timer(0);
  armed_us_.reset();
}

void MachineTimers::set_real_timer(std::uint64_t at_us) {
  // The real clock is steady_clock, which is CLOCK_MONOTONIC; 0 disarms.
  itimerspec spec{};
  spec.it_value.tv_sec = static_cast<time_t>(at_us / 1'000'000);
  spec.it_value.tv_nsec = static_cast<long>(at_us % 1'000'000 * 1000);
  if (at_us == 0) spec.it_value = {};
  ::timerfd_settime(real_timer_.native_handle(), TFD_TIMER_ABSTIME, &spec, nullptr);
}

void MachineTimers::arm_real_timer() {
  if (!real_timer_stale_ || clock_.is_virtual()) return;
  real_timer_stale_ = false;
  // One timerfd, set to the earliest deadline once the CPU's piece of work
  // that moved it has returned: a timer cancelled and set again later in the
  // same piece (a paced receiver's, at each read) costs one system call, and
  // none wakes the CPU for nothing.
  const std::optional<std::uint64_t> deadline_us = queue_.next_deadline();
  if (deadline_us == armed_us_) return;
  armed_us_ = deadline_us;
  // A deadline already passed still has to fire: the earliest time there is.
  set_real_timer(deadline_us ? std::max<std::uint64_t>(*deadline_us, 1) : 0);
  if (deadline_us && !waiting_) wait_for_real_timer();
}

void MachineTimers::wait_for_real_timer() {
  waiting_ = true;
  real_timer_.async_wait(asio::posix::stream_descriptor::wait_read,
                         [this](const asio::error_code& error) {
                           waiting_ = false;
                           if (error) return;
                           std::uint64_t expirations = 0;
                           if (::read(real_timer_.native_handle(), &expirations,
                                      sizeof expirations) < 0) {
                             // Set again meanwhile to a later time: nothing is due.
                           }
                           armed_us_.reset();
                           real_timer_stale_ = true;
                           fire_due();
                           arm_real_timer();
                         });
}

}  // namespace pc
