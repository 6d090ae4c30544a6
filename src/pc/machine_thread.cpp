// The machine thread's life and its posted work.
#include "pc/machine_thread.h"

#include <pthread.h>

#include <future>

namespace pc {

namespace {
thread_local bool t_machine_thread = false;
}  // namespace

void MachineThread::start() {
  work_.emplace(asio::make_work_guard(io_));
  running_ = true;
  thread_ = std::thread([this] {
    t_machine_thread = true;
    pthread_setname_np(pthread_self(), "machine");
    io_.run();
  });
}

void MachineThread::stop() {
  if (!thread_.joinable()) return;
  work_.reset();
  io_.stop();
  thread_.join();
  running_ = false;
}

bool MachineThread::is_current() { return t_machine_thread; }

void MachineThread::post(std::function<void()> fn) {
  // Counted before it is queued, so the loop cannot reach work_done() for an item that was never
  // counted.
  activity_.work_posted();
  asio::post(io_, [this, fn = std::move(fn)] {
    fn();
    activity_.work_done();
  });
}

void MachineThread::run(const std::function<void()>& fn) {
  // Waiting on the loop's own thread would block the only thread that can run fn.
  if (!running_ || is_current()) {
    fn();
    return;
  }
  std::promise<void> done;
  // Capturing by reference works because this frame waits for done; work_done() follows
  // set_value(), so the item may still count as in flight on return.
  post([&] {
    fn();
    done.set_value();
  });
  done.get_future().wait();
}

void MachineThread::settle() {
  if (!running_ || is_current()) return;
  activity_.settle();
}

}  // namespace pc
