// The machine's event loop: one asio io_context, run by the CPU inside the
// PC's waiting services (a key poll that finds nothing new, a key wait, a
// delay), where the lines' reads and writes, the UARTs' character timers, the
// machine's timers, the modem and its connector do their work. Other threads
// (the display's keys, a modem-status thread, a test) hand work in with
// post(); the CPU runs it in its next wait. For tests it also tells when the
// CPU is idle: waiting in the loop, with nothing ready and nothing posted
// that has not run.
#pragma once
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>

namespace pc {

class EventLoop {
 public:
  EventLoop();
  EventLoop(const EventLoop&) = delete;
  EventLoop& operator=(const EventLoop&) = delete;

  asio::io_context& io() { return io_; }

  // Any thread. fn runs on the CPU in its next wait, and counts as work in
  // flight until it has returned.
  void post(std::function<void()> fn);

  // The CPU. Runs one handler that is ready now; 0 when none is.
  std::size_t run_ready_one() { return io_.poll_one(); }
  // The CPU, once nothing is ready: waits in the kernel until something is
  // (a posted job, a line's I/O, a timer) and runs it.
  void wait_and_run_one();

  // Any thread: tests waiting for idle look again (the CPU has stopped
  // running a program, or the machine is off).
  void stopped();
  // Another thread than the CPU's: returns once the CPU waits with nothing
  // ready and no posted work in flight, or once stop() holds.
  void wait_until_idle(const std::function<bool()>& stop);

 private:
  void notify();

  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> work_;
  std::atomic<std::size_t> in_flight_{0};
  // The CPU waits in the loop having found nothing ready; a posted job that
  // starts clears it.
  std::atomic<bool> idle_{false};
  std::mutex mutex_;
  std::condition_variable changed_;
  std::atomic<int> waiters_{0};
};

}  // namespace pc
