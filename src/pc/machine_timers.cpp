// The machine's timers, on a real clock and on a virtual one.
#include "pc/machine_timers.h"

#include <chrono>

namespace pc {

MachineTimers::MachineTimers(Clock& clock, MachineThread& thread, ActivityMonitor& activity,
                             std::function<void()> take_interrupts)
    : clock_(clock),
      thread_(thread),
      activity_(activity),
      take_interrupts_(std::move(take_interrupts)),
      real_timer_(thread.io()) {
  clock_.set_observer(this);
}

MachineTimers::~MachineTimers() { clock_.set_observer(nullptr); }

MachineTimers::Id MachineTimers::schedule_after_us(std::uint64_t delay_us,
                                                   std::function<void()> fn) {
  const std::uint64_t deadline_us = clock_.now_us() + delay_us;
  const auto [id, earliest] = queue_.add(deadline_us, std::move(fn));
  if (clock_.is_virtual()) {
    // A virtual clock fires timers when it advances; one already due fires now.
    if (delay_us == 0) thread_.post([this] { fire_due(); });
  } else if (earliest) {
    // On the machine thread the timer is set at once (at the end of a run of
    // timers, by the run); from elsewhere the thread is asked to.
    if (!MachineThread::is_current()) {
      thread_.post([this] { arm_real_timer(); });
    } else if (!firing_) {
      arm_real_timer();
    }
  }
  return id;
}

void MachineTimers::cancel(Id id) { queue_.cancel(id); }

bool MachineTimers::due() const {
  const std::optional<std::uint64_t> deadline_us = queue_.next_deadline();
  return deadline_us && *deadline_us <= clock_.now_us();
}

void MachineTimers::fire_due() {
  const bool on_thread = MachineThread::is_current();
  {
    ActivityMonitor::Batch one_wake_up(activity_);
    firing_ = on_thread;
    while (std::function<void()> fn = queue_.take_due(clock_.now_us())) {
      fn();
      activity_.event();
    }
    if (take_interrupts_ && on_thread) take_interrupts_();
    firing_ = false;
  }
  if (!clock_.is_virtual() && thread_.running()) arm_real_timer();
}

void MachineTimers::arm_real_timer() {
  // One asio timer, set to the earliest deadline. One already set no later
  // is left alone: setting it again costs a system call, and a timer that
  // goes off early only finds nothing due and is set again.
  const std::optional<std::uint64_t> deadline_us = queue_.next_deadline();
  if (!deadline_us) {
    armed_us_.reset();
    real_timer_.cancel();
    return;
  }
  if (armed_us_ && *armed_us_ <= *deadline_us) return;
  armed_us_ = deadline_us;
  const std::uint64_t now_us = clock_.now_us();
  const std::uint64_t wait_us = *deadline_us > now_us ? *deadline_us - now_us : 0;
  real_timer_.expires_after(std::chrono::microseconds(wait_us));
  real_timer_.async_wait([this](const asio::error_code& error) {
    if (error == asio::error::operation_aborted) return;
    armed_us_.reset();
    fire_due();
  });
}

void MachineTimers::before_advance() { thread_.settle(); }

std::optional<std::uint64_t> MachineTimers::next_deadline() const { return queue_.next_deadline(); }

void MachineTimers::stepped() {
  if (!thread_.running() || MachineThread::is_current()) {
    fire_due();
    return;
  }
  thread_.post([this] { fire_due(); });
  thread_.settle();
}

}  // namespace pc
