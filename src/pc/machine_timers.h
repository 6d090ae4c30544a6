// Timers on the machine's clock, fired on the machine thread without the PC
// lock held: the queue by deadline, one asio timer that waits for the
// earliest deadline of a real clock, and the hooks a virtual clock calls as it
// moves, which fire the timers that came due.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>

#include <asio/steady_timer.hpp>

#include "pc/activity_monitor.h"
#include "pc/clock.h"
#include "pc/machine_thread.h"
#include "pc/timer_queue.h"

namespace pc {

class MachineTimers final : public ClockObserver {
 public:
  using Id = TimerQueue::Id;

  // Observes clock until destroyed. take_interrupts runs on the machine
  // thread after each run of timers, so that the handlers they set off run in
  // the same turn and a waiting CPU wakes once for both.
  MachineTimers(Clock& clock, MachineThread& thread, ActivityMonitor& activity,
                std::function<void()> take_interrupts = nullptr);
  ~MachineTimers() override;
  MachineTimers(const MachineTimers&) = delete;
  MachineTimers& operator=(const MachineTimers&) = delete;

  // Any thread.
  Id schedule_after_us(std::uint64_t delay_us, std::function<void()> fn);
  void cancel(Id id);
  std::uint64_t now_us() const { return clock_.now_us(); }
  // A timer's deadline has passed (it is about to fire).
  bool due() const;
  // Power-off: the pending timers are dropped.
  void clear() { queue_.clear(); }

  // A virtual clock's hooks.
  void before_advance() override;
  std::optional<std::uint64_t> next_deadline() const override;
  void stepped() override;

 private:
  void fire_due();
  void arm_real_timer();  // machine thread only

  Clock& clock_;
  MachineThread& thread_;
  ActivityMonitor& activity_;
  const std::function<void()> take_interrupts_;
  TimerQueue queue_;
  asio::steady_timer real_timer_;
  // The deadline real_timer_ waits for, and whether the machine thread is
  // running timers (machine thread only).
  std::optional<std::uint64_t> armed_us_;
  bool firing_ = false;
};

}  // namespace pc
