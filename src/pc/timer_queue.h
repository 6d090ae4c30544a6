// The machine's pending timers, by deadline on the machine's clock.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

#include "pc/mutex.h"
#include "pc/pc_lock.h"
#include "pc/thread_annotations.h"

namespace pc {

class TimerQueue {
 public:
  using Id = std::uint64_t;

  // Returns the new timer's id and whether it is now the earliest.
  std::pair<Id, bool> add(std::uint64_t deadline_us, std::function<void()> fn);
  void cancel(Id id);
  std::optional<std::uint64_t> next_deadline() const;
  // Removes the earliest timer due at now_us and returns its function.
  std::function<void()> take_due(std::uint64_t now_us);
  void clear();

 private:
  // Taken under the PC lock (a UART's character timers).
  mutable Mutex mutex_ ACQUIRED_AFTER(the_pc_lock);
  Id next_id_ GUARDED_BY(mutex_) = 1;
  // Keyed by (deadline, id): equal deadlines fire in the order they were set.
  std::map<std::pair<std::uint64_t, Id>, std::function<void()>> timers_ GUARDED_BY(mutex_);
  std::map<Id, std::uint64_t> deadlines_ GUARDED_BY(mutex_);
};

}  // namespace pc
