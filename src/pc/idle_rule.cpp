// Delay, the key poll and the key wait, over the event loop.
#include "pc/idle_rule.h"

#include <algorithm>
#include <asio/steady_timer.hpp>
#include <chrono>
#include <memory>

#include "pc/machine.h"

namespace pc {

std::size_t IdleRule::step(bool block) {
  std::size_t ran = 0;
  if (block) {
    // Power-off sets the flag before it posts its wake-up, which a look just
    // before may have taken: seen here, or the wake-up is still to come.
    throw_if_off();
    timers_.arm_real_timer();
    loop_.wait_and_run_one();
    ran = 1;
  } else {
    ran = loop_.run_ready_one();
  }
  ran += timers_.fire_due();
  if (interrupts_.deliverable()) ran += static_cast<std::size_t>(interrupts_.deliver());
  timers_.arm_real_timer();
  events_ += ran;
  return ran;
}

std::size_t IdleRule::run_ready(std::size_t rounds) {
  cpu_came_back();
  std::size_t total = 0;
  for (std::size_t round = 0; round < rounds; ++round) {
    const std::size_t ran = step(false);
    if (ran == 0) break;
    total += ran;
  }
  return total;
}

void IdleRule::cpu_came_back() {
  for (const auto& slot : uarts_) slot->cpu_came_back();
}

bool IdleRule::poll_key() {
  throw_if_off();
  // What the CPU's coming back and the time lets happen, without asking the
  // kernel: a look that finds something new answers at once, and one that
  // does not waits in the loop, which runs whatever is ready first.
  cpu_came_back();
  events_ += timers_.fire_due();
  take_interrupts();
  timers_.arm_real_timer();
  if (!keyboard_.empty()) return true;
  if (events_ != last_look_) {
    last_look_ = events_;
    return false;
  }
  // Nothing new since the last look: wait for something to happen. Only a
  // request the CPU could take now keeps it from waiting.
  if (!interrupts_.deliverable()) step(true);
  throw_if_off();
  last_look_ = events_;
  return !keyboard_.empty();
}

void IdleRule::wait_key() {
  for (;;) {
    throw_if_off();
    run_ready(kRoundsPerLook);
    if (!keyboard_.empty()) return;
    if (!interrupts_.deliverable()) step(true);
  }
}

void IdleRule::delay_ms(unsigned ms) {
  throw_if_off();
  const std::uint64_t duration_us = std::uint64_t{ms} * 1000;
  if (clock_.is_virtual()) {
    // Exact: whatever the program started reaches the line before time
    // moves, and whatever the wait set off has happened when delay returns.
    clock_.program_waits(duration_us);
    advance_to(clock_.now_us() + duration_us);
  } else {
    run_ready(kRoundsPerLook);
    // Shared with the timer's handler, which may run after a power-off has
    // thrown out of this frame.
    auto over = std::make_shared<bool>(false);
    asio::steady_timer timer(loop_.io(), std::chrono::microseconds(duration_us));
    timer.async_wait([over](const asio::error_code&) { *over = true; });
    while (!*over) {
      if (step(false) == 0 && !*over) step(true);
      throw_if_off();
    }
  }
  throw_if_off();
  last_look_ = kNoLook;
}

void IdleRule::advance_to(std::uint64_t target_us) {
  run_ready();
  for (;;) {
    const std::optional<std::uint64_t> deadline_us = timers_.next_deadline();
    if (!deadline_us || *deadline_us >= target_us) break;
    clock_.move_to(std::max(clock_.now_us(), *deadline_us));
    run_ready();
  }
  clock_.move_to(std::max(clock_.now_us(), target_us));
  run_ready();
}

void IdleRule::throw_if_off() const {
  if (off_.load(std::memory_order_relaxed)) throw PowerOff{};
}

}  // namespace pc
