// The PC lock: one plain mutex that serialises every register access, device
// timer and line event, and knows which thread holds it, so that code which
// needs it held can say so (assert_held) and a thread that would take it a
// second time stops at once in a debug build instead of deadlocking.
#pragma once
#include <atomic>
#include <cassert>
#include <mutex>
#include <thread>

#include "pc/thread_annotations.h"

namespace pc {

// The PC lock as the thread-safety analysis sees it: one capability, however
// the code reaches the lock (each part of the machine holds a reference of
// its own), as one machine is on at a time. Named in annotations only.
struct CAPABILITY("PC lock") PcLockCapability {};
extern PcLockCapability the_pc_lock;

class PcLock {
 public:
  void lock() ACQUIRE(the_pc_lock) NO_THREAD_SAFETY_ANALYSIS {
    assert(!held_by_this_thread() && "the PC lock is not recursive");
    mutex_.lock();
    owner_.store(std::this_thread::get_id(), std::memory_order_relaxed);
  }
  void unlock() RELEASE(the_pc_lock) NO_THREAD_SAFETY_ANALYSIS {
    assert(held_by_this_thread() && "the PC lock is given back by its holder");
    owner_.store(std::thread::id{}, std::memory_order_relaxed);
    mutex_.unlock();
  }
  bool held_by_this_thread() const {
    return owner_.load(std::memory_order_relaxed) == std::this_thread::get_id();
  }
  // Checked in debug builds.
  void assert_held() const ASSERT_CAPABILITY(the_pc_lock) {
    assert(held_by_this_thread() && "the PC lock must be held here");
  }

 private:
  std::mutex mutex_;
  // Only the holder writes its own id here, so a thread reads its own id
  // exactly while it holds the lock, whatever the other threads do.
  std::atomic<std::thread::id> owner_{};
};

class SCOPED_CAPABILITY PcLockGuard {
 public:
  explicit PcLockGuard(PcLock& lock) ACQUIRE(the_pc_lock) : lock_(lock) { lock_.lock(); }
  ~PcLockGuard() RELEASE() { lock_.unlock(); }
  PcLockGuard(const PcLockGuard&) = delete;
  PcLockGuard& operator=(const PcLockGuard&) = delete;

 private:
  PcLock& lock_;
};

}  // namespace pc
