// The event counter and the waits built on it.
#include "pc/activity_monitor.h"

#include <chrono>

#include "pc/machine.h"

namespace pc {

void ActivityMonitor::notify(Waiters& waiters) {
  if (waiters.count.load() == 0) return;
  // Taking the mutex orders this after a waiter's look at its predicate: it
  // is either still looking (and will see the change) or already asleep.
  { MutexLock lock(mutex_); }
  waiters.condition.notify_all();
}

void ActivityMonitor::notify_all() {
  notify(cpu_);
  notify(changed_);
}

template <typename Predicate>
void ActivityMonitor::wait_locked(MutexLock& lock, Waiters& waiters, Predicate predicate) {
  ++waiters.count;
  lock.wait(waiters.condition, predicate);
  --waiters.count;
}

void ActivityMonitor::event() {
  ++events_;
  if (t_batch == this) {
    t_batch_event = true;
    return;
  }
  notify_all();
}

ActivityMonitor::Batch::Batch(ActivityMonitor& activity)
    : activity_(activity), outer_(t_batch), outer_event_(t_batch_event) {
  t_batch = &activity;
  t_batch_event = false;
}

ActivityMonitor::Batch::~Batch() {
  const bool event = t_batch_event;
  t_batch = outer_;
  // An enclosing batch of the same monitor wakes for both.
  if (outer_ == &activity_) {
    t_batch_event = outer_event_ || event;
    return;
  }
  t_batch_event = outer_event_;
  if (event) activity_.notify_all();
}

void ActivityMonitor::work_posted() { ++work_in_flight_; }

void ActivityMonitor::work_done() {
  if (--work_in_flight_ == 0) notify(changed_);
}

void ActivityMonitor::power_off() {
  off_ = true;
  notify_all();
  notify(asleep_);
}

void ActivityMonitor::program_started() {
  MutexLock lock(mutex_);
  program_running_ = true;
  program_finished_ = false;
}

void ActivityMonitor::program_ended() {
  {
    MutexLock lock(mutex_);
    program_running_ = false;
    program_finished_ = true;
  }
  changed_.condition.notify_all();
}

bool ActivityMonitor::program_finished() const {
  MutexLock lock(mutex_);
  return program_finished_;
}

std::uint64_t ActivityMonitor::events() const {
  throw_if_off();
  return events_;
}

bool ActivityMonitor::changed_since_last_look(std::uint64_t events_seen) {
  throw_if_off();
  if (events_seen != last_look_) {
    last_look_ = events_seen;
    return true;
  }
  MutexLock lock(mutex_);
  block_locked(lock, events_seen);
  return false;
}

void ActivityMonitor::wait_for_event(std::uint64_t events_seen) {
  throw_if_off();
  MutexLock lock(mutex_);
  block_locked(lock, events_seen);
}

void ActivityMonitor::block_locked(MutexLock& lock, std::uint64_t events_seen) {
  // Counting instead of signalling: an event that came after events_seen
  // was read makes this return at once instead of being slept through.
  cpu_blocked_at_ = events_seen;
  changed_.condition.notify_all();
  wait_locked(lock, cpu_, [&] { return off_ || events_ != events_seen; });
  cpu_blocked_at_.reset();
  throw_if_off();
}

void ActivityMonitor::sleep_us(std::uint64_t duration_us) {
  MutexLock lock(mutex_);
  ++asleep_.count;
  lock.wait_for(asleep_.condition, std::chrono::microseconds(duration_us),
                [this] { return off_.load(); });
  --asleep_.count;
  throw_if_off();
}

void ActivityMonitor::time_passed() { last_look_ = kNoLook; }

void ActivityMonitor::settle() {
  MutexLock lock(mutex_);
  wait_locked(lock, changed_, [this] { return off_ || work_in_flight_ == 0; });
}

void ActivityMonitor::wait_until_idle(const std::function<bool()>& timer_due) {
  MutexLock lock(mutex_);
  wait_locked(lock, changed_, [&]() REQUIRES(mutex_) {
    if (off_) return true;
    const bool cpu_idle = !program_running_ || cpu_blocked_at_ == events_;
    return cpu_idle && work_in_flight_ == 0 && !timer_due();
  });
}

void ActivityMonitor::throw_if_off() const {
  if (off_) throw PowerOff{};
}

}  // namespace pc
