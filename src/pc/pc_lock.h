// The PC lock: one plain mutex that serialises every register access, device
// timer and line event, and knows which thread holds it, so that code which
// needs it held can say so (assert_held) and a thread that would take it a
// second time stops at once in a debug build instead of deadlocking.
#pragma once
#include <atomic>
#include <cassert>
#include <mutex>
#include <thread>

namespace pc {

class PcLock {
 public:
  void lock() {
    assert(!held_by_this_thread() && "the PC lock is not recursive");
    mutex_.lock();
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  void unlock() {
    assert(held_by_this_thread() && "the PC lock is given back by its holder");
    owner_.store(std::thread::id{}, std::memory_order_relaxed);
    mutex_.unlock();
  }
  bool held_by_this_thread() const {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }
  // Checked in debug builds.
  void assert_held() const { assert(held_by_this_thread() && "the PC lock must be held here"); }

 private:
  std::mutex mutex_;
  // Only the holder writes its own id here, so a thread reads its own id
  // exactly while it holds the lock, whatever the other threads do.
  std::atomic<std::thread::id> owner_{};
};

}  // namespace pc
