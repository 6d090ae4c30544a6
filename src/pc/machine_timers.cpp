// Time on the machine: posted work, timers on the machine's clock, delay,
// and the waits of the idle rule.
#include "pc/machine_impl.h"

namespace pc {

void Machine::post(std::function<void()> fn) { impl_->thread.post(std::move(fn)); }

void Machine::run_on_machine_thread(const std::function<void()>& fn) { impl_->thread.run(fn); }

bool Machine::on_machine_thread() const { return MachineThread::is_current(); }

Machine::TimerId Machine::schedule_after_us(std::uint64_t delay_us, std::function<void()> fn) {
  const std::uint64_t deadline_us = impl_->clock.now_us() + delay_us;
  const auto [id, earliest] = impl_->timers.add(deadline_us, std::move(fn));
  if (impl_->clock.is_virtual()) {
    // A test clock fires timers when it advances; one already due fires now.
    if (delay_us == 0) post([this] { impl_->fire_due_timers(); });
  } else if (earliest) {
    post([this] { impl_->arm_real_timer(); });
  }
  return id;
}

void Machine::cancel_timer(TimerId id) { impl_->timers.cancel(id); }

void Machine::Impl::fire_due_timers() {
  while (std::function<void()> fn = timers.take_due(clock.now_us())) {
    fn();
    activity.event();
  }
  if (!clock.is_virtual() && thread.running()) arm_real_timer();
}

void Machine::Impl::arm_real_timer() {
  // Machine thread only: one asio timer, always set to the earliest deadline.
  const std::optional<std::uint64_t> deadline_us = timers.next_deadline();
  if (!deadline_us) {
    real_timer.cancel();
    return;
  }
  const std::uint64_t now_us = clock.now_us();
  const std::uint64_t wait_us = *deadline_us > now_us ? *deadline_us - now_us : 0;
  real_timer.expires_after(std::chrono::microseconds(wait_us));
  real_timer.async_wait([this](const asio::error_code& error) {
    if (error != asio::error::operation_aborted) fire_due_timers();
  });
}

void Machine::Impl::before_advance() { settle(); }

std::optional<std::uint64_t> Machine::Impl::next_deadline() const { return timers.next_deadline(); }

void Machine::Impl::stepped() {
  if (!thread.running() || MachineThread::is_current()) {
    fire_due_timers();
    return;
  }
  thread.post([this] { fire_due_timers(); });
  settle();
}

bool Machine::Impl::timer_due() const {
  const std::optional<std::uint64_t> deadline_us = timers.next_deadline();
  return deadline_us && *deadline_us <= clock.now_us();
}

void Machine::Impl::settle() {
  if (!thread.running() || MachineThread::is_current()) return;
  activity.settle();
}

void Machine::delay_ms(unsigned ms) {
  impl_->program_made_room();
  const std::uint64_t duration_us = std::uint64_t{ms} * 1000;
  if (!impl_->clock.is_virtual()) {
    impl_->activity.sleep_us(duration_us);
    impl_->activity.time_passed();
    return;
  }
  // Settling on both sides of the wait makes timing exact: whatever the
  // program started reaches the line before time moves, and whatever the
  // wait set off has happened when delay() returns.
  impl_->activity.events();  // throws once the machine is off
  impl_->settle();
  impl_->clock.wait_us(duration_us);
  impl_->settle();
  impl_->activity.events();
  impl_->activity.time_passed();
}

bool Machine::poll_key() {
  impl_->program_made_room();
  for (;;) {
    const std::uint64_t seen = impl_->activity.events();
    if (!impl_->keyboard.empty()) return true;
    if (impl_->activity.changed_since_last_look(seen)) return false;
  }
}

void Machine::wait_key() {
  impl_->program_made_room();
  for (;;) {
    const std::uint64_t seen = impl_->activity.events();
    if (!impl_->keyboard.empty()) return;
    impl_->activity.wait_for_event(seen);
  }
}

void Machine::wait_until_idle() {
  impl_->activity.wait_until_idle([this] { return impl_->timer_due(); });
}

}  // namespace pc
