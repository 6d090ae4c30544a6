// What the machine has going on, for the idle rule and for tests: a counter
// of events (a key pushed, a handler returned, a timer fired), the work in
// flight on the machine thread, and whether the CPU is blocked waiting for an
// event. One mutex and a condition variable for each kind of waiter: the CPU
// blocked for an event, the CPU in a delay (power-off only) and settle() and
// wait_until_idle() (everything), so work the machine thread finishes wakes
// no CPU and an event wakes no delay; nothing here polls. The
// counters are atomics and a condition variable is only signalled while
// someone waits on it, so a busy machine pays no lock or wake-up per event.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "pc/mutex.h"
#include "pc/thread_annotations.h"

namespace pc {

class ActivityMonitor {
 public:
  // Machine side.
  void event();
  // While one is open on a thread, the events it raises wake a waiting CPU
  // once, when it closes: a run of timers and the handlers they set off is
  // one change to look at, not one per timer and per handler. The counter
  // moves at once, so a CPU that looks in the meantime sees each of them.
  class Batch {
   public:
    explicit Batch(ActivityMonitor& activity);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

   private:
    ActivityMonitor& activity_;
    ActivityMonitor* const outer_;
    const bool outer_event_;
  };
  void work_posted();
  void work_done();
  void power_off();
  void program_started();
  void program_ended();
  bool program_finished() const;

  // CPU side. These throw PowerOff once the machine is off.
  std::uint64_t events() const;
  // After the CPU found no key, having read `events_seen` before it looked:
  // true when something happened since its previous look (remembered now).
  // Otherwise blocks until the next event and returns false: look again.
  bool changed_since_last_look(std::uint64_t events_seen);
  // Blocks until an event newer than events_seen.
  void wait_for_event(std::uint64_t events_seen);
  // A real-time sleep that power-off cuts short.
  void sleep_us(std::uint64_t duration_us);
  // After the CPU waited for time to pass (delay): its next look counts as
  // a change, so a loop that polls the keyboard between delays is not held
  // until the next event.
  void time_passed();

  // Returns when no work is in flight (or the machine is off).
  void settle();
  // Returns when the CPU is blocked with nothing new to see (or has no
  // program running), no work is in flight and timer_due() is false; or
  // once the machine is off.
  void wait_until_idle(const std::function<bool()>& timer_due);

 private:
  // A condition variable and how many wait on it.
  struct Waiters {
    std::condition_variable condition;
    std::atomic<int> count{0};
  };

  void block_locked(MutexLock& lock, std::uint64_t events_seen) REQUIRES(mutex_);
  void throw_if_off() const;
  // Wakes the waiters, if any. After the change it reports, so a waiter that
  // has not yet counted itself in sees the change in its predicate.
  void notify(Waiters& waiters);
  void notify_all();
  template <typename Predicate>
  void wait_locked(MutexLock& lock, Waiters& waiters, Predicate predicate) REQUIRES(mutex_);

  // The monitor whose batch is open on this thread, and whether an event
  // has come in it.
  static inline thread_local ActivityMonitor* t_batch = nullptr;
  static inline thread_local bool t_batch_event = false;

  mutable Mutex mutex_;
  Waiters cpu_;      // the CPU blocked for an event
  Waiters asleep_;   // the CPU in a real-clock delay, which only power-off cuts short
  Waiters changed_;  // settle() and wait_until_idle()
  std::atomic<std::uint64_t> events_{0};
  // No look yet (or time has passed since): the next poll reports a change.
  static constexpr std::uint64_t kNoLook = ~std::uint64_t{0};
  // The events the CPU had seen at its last look. The CPU's own.
  std::uint64_t last_look_ = kNoLook;
  std::optional<std::uint64_t> cpu_blocked_at_ GUARDED_BY(mutex_);
  std::atomic<std::size_t> work_in_flight_{0};
  std::atomic<bool> off_{false};
  bool program_running_ GUARDED_BY(mutex_) = false;
  bool program_finished_ GUARDED_BY(mutex_) = false;
};

}  // namespace pc
