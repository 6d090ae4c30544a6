// The machine thread: one asio event loop that runs the line peripherals,
// the device timers and interrupt delivery. A work guard keeps it alive while
// idle; with nothing to do it sleeps in the kernel.
#pragma once
#include <asio.hpp>
#include <atomic>
#include <functional>
#include <optional>
#include <thread>

#include "pc/activity_monitor.h"

namespace pc {

class MachineThread {
 public:
  explicit MachineThread(ActivityMonitor& activity) : activity_(activity) {}
  ~MachineThread() { stop(); }
  MachineThread(const MachineThread&) = delete;
  MachineThread& operator=(const MachineThread&) = delete;

  void start();
  // Work still queued is dropped.
  void stop();
  bool running() const { return running_; }
  static bool is_current();

  asio::io_context& io() { return io_; }
  // Runs fn on the thread; it counts as work in flight until it returns.
  void post(std::function<void()> fn);
  // Runs fn on the thread and returns once it has; at once on the thread
  // itself or while it is not running.
  void run(const std::function<void()>& fn);
  // Returns once no posted work is in flight; at once on the thread itself or
  // while it is not running.
  void settle();

 private:
  ActivityMonitor& activity_;
  asio::io_context io_;
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work_;
  std::thread thread_;
  std::atomic<bool> running_{false};
};

}  // namespace pc
