// A mutex the thread-safety analysis knows, and its scoped lock, which can
// also wait on a condition variable. std::mutex and std::lock_guard carry no
// annotations in the C++ library we build with.
#pragma once
#include <chrono>
#include <condition_variable>
#include <mutex>

#include "pc/thread_annotations.h"

namespace pc {

class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }

 private:
  friend class MutexLock;
  std::mutex mutex_;
};

class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : lock_(mutex.mutex_) {}
  ~MutexLock() RELEASE() {}
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  // Given back for a stretch, and taken again.
  void unlock() RELEASE() { lock_.unlock(); }
  void lock() ACQUIRE() { lock_.lock(); }

  // The mutex is given back while waiting and held again on return.
  template <typename Predicate>
  void wait(std::condition_variable& condition, Predicate predicate) {
    condition.wait(lock_, predicate);
  }
  template <typename Rep, typename Period, typename Predicate>
  bool wait_for(std::condition_variable& condition,
                const std::chrono::duration<Rep, Period>& timeout, Predicate predicate) {
    return condition.wait_for(lock_, timeout, predicate);
  }

 private:
  std::unique_lock<std::mutex> lock_;
};

}  // namespace pc
