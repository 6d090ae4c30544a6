// Timers on the machine's clock, fired by the CPU in the event loop: the
// queue by deadline, and one timerfd in the loop that waits for the earliest
// deadline of the real clock (moving it is one system call, with no wait to
// cancel and start again). A virtual clock's timers fire as the machine
// moves the clock on (Machine::advance_clock_us) or when they are due at
// once.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include <asio/io_context.hpp>
#include <asio/posix/stream_descriptor.hpp>

#include "pc/clock.h"
#include "pc/timer_queue.h"

namespace pc {

class MachineTimers {
 public:
  using Id = TimerQueue::Id;

  MachineTimers(Clock& clock, asio::io_context& io);
  ~MachineTimers();
  MachineTimers(const MachineTimers&) = delete;
  MachineTimers& operator=(const MachineTimers&) = delete;

  Id schedule_after_us(std::uint64_t delay_us, std::function<void()> fn);
  void cancel(Id id);
  std::uint64_t now_us() const { return clock_.now_us(); }
  std::optional<std::uint64_t> next_deadline() const { return queue_.next_deadline(); }
  // Fires every timer whose deadline has come; returns how many did.
  std::size_t fire_due();
  // The real clock: sets the asio timer for the earliest deadline if that
  // has moved; the CPU calls it after each piece of work, before it waits.
  void arm_real_timer();
  // Power-off: the pending timers are dropped.
  void clear();

 private:
  void wait_for_real_timer();
  void set_real_timer(std::uint64_t at_us);

  Clock& clock_;
  TimerQueue queue_;
  // The real clock's timerfd, and whether the loop waits on it.
  asio::posix::stream_descriptor real_timer_;
  bool waiting_ = false;
  // The deadline the timerfd is set for, and whether the earliest deadline
  // may have moved since it was set.
  std::optional<std::uint64_t> armed_us_;
  bool real_timer_stale_ = false;
};

}  // namespace pc
