// The event loop and the idle handshake with a test.
#include "pc/event_loop.h"

#include <asio/post.hpp>

namespace pc {

EventLoop::EventLoop() : work_(asio::make_work_guard(io_)) {}

void EventLoop::post(std::function<void()> fn) {
  in_flight_.fetch_add(1);
  asio::post(io_, [this, fn = std::move(fn)] {
    idle_.store(false);
    fn();
    if (in_flight_.fetch_sub(1) == 1) notify();
  });
}

void EventLoop::wait_and_run_one() {
  if (in_flight_.load() == 0) {
    idle_.store(true);
    notify();
  }
  io_.run_one();
  idle_.store(false);
}

void EventLoop::stopped() { notify(); }

void EventLoop::notify() {
  if (waiters_.load() == 0) return;
  // Taking the mutex orders this after a waiter's look at its predicate: it
  // is either still looking (and sees the change) or already asleep.
  { std::lock_guard lock(mutex_); }
  changed_.notify_all();
}

void EventLoop::wait_until_idle(const std::function<bool()>& stop) {
  std::unique_lock lock(mutex_);
  ++waiters_;
  changed_.wait(lock, [&] { return stop() || (idle_.load() && in_flight_.load() == 0); });
  --waiters_;
}

}  // namespace pc
