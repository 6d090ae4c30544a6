// The event counter and the waits built on it.
#include "pc/activity_monitor.h"

#include <chrono>

#include "pc/machine.h"

namespace pc {

void ActivityMonitor::event() {
  {
    std::lock_guard lock(mutex_);
    ++events_;
  }
  changed_.notify_all();
}

void ActivityMonitor::work_posted() {
  std::lock_guard lock(mutex_);
  ++work_in_flight_;
}

void ActivityMonitor::work_done() {
  bool drained;
  {
    std::lock_guard lock(mutex_);
    drained = --work_in_flight_ == 0;
  }
  if (drained) changed_.notify_all();
}

void ActivityMonitor::power_off() {
  {
    std::lock_guard lock(mutex_);
    off_ = true;
  }
  changed_.notify_all();
}

void ActivityMonitor::program_started() {
  std::lock_guard lock(mutex_);
  program_running_ = true;
  program_finished_ = false;
}

void ActivityMonitor::program_ended() {
  {
    std::lock_guard lock(mutex_);
    program_running_ = false;
    program_finished_ = true;
  }
  changed_.notify_all();
}

bool ActivityMonitor::program_finished() const {
  std::lock_guard lock(mutex_);
  return program_finished_;
}

std::uint64_t ActivityMonitor::events() const {
  std::lock_guard lock(mutex_);
  throw_if_off_locked();
  return events_;
}

bool ActivityMonitor::changed_since_last_look(std::uint64_t events_seen) {
  std::unique_lock lock(mutex_);
  throw_if_off_locked();
  if (events_seen != last_look_) {
    last_look_ = events_seen;
    return true;
  }
  block_locked(lock, events_seen);
  return false;
}

void ActivityMonitor::wait_for_event(std::uint64_t events_seen) {
  std::unique_lock lock(mutex_);
  throw_if_off_locked();
  block_locked(lock, events_seen);
}

void ActivityMonitor::block_locked(std::unique_lock<std::mutex>& lock,
                                   std::uint64_t events_seen) {
  // Counting instead of signalling: an event that came after events_seen
  // was read makes this return at once instead of being slept through.
  cpu_blocked_at_ = events_seen;
  changed_.notify_all();
  changed_.wait(lock, [&] { return off_ || events_ != events_seen; });
  cpu_blocked_at_.reset();
  throw_if_off_locked();
}

void ActivityMonitor::sleep_us(std::uint64_t duration_us) {
  std::unique_lock lock(mutex_);
  changed_.wait_for(lock, std::chrono::microseconds(duration_us), [this] { return off_; });
  throw_if_off_locked();
}

void ActivityMonitor::settle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return off_ || work_in_flight_ == 0; });
}

void ActivityMonitor::wait_until_idle(const std::function<bool()>& timer_due) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] {
    if (off_) return true;
    const bool cpu_idle = !program_running_ || cpu_blocked_at_ == events_;
    return cpu_idle && work_in_flight_ == 0 && !timer_due();
  });
}

void ActivityMonitor::throw_if_off_locked() const {
  if (off_) throw PowerOff{};
}

}  // namespace pc
