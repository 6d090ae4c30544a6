// The timer queue.
#include "pc/timer_queue.h"

namespace pc {

std::pair<TimerQueue::Id, bool> TimerQueue::add(std::uint64_t deadline_us,
                                                std::function<void()> fn) {
  const Id id = next_id_++;
  auto it = timers_.emplace(std::pair{deadline_us, id}, std::move(fn)).first;
  deadlines_.emplace(id, deadline_us);
  // With 500 pending, adding 300 returns true; adding another 500 returns false, as its higher id
  // sorts later.
  return {id, it == timers_.begin()};
}

void TimerQueue::cancel(Id id) {
  auto it = deadlines_.find(id);
  // An id already taken, cancelled or cleared is not found, and nothing happens.
  if (it == deadlines_.end()) return;
  timers_.erase(std::pair{it->second, id});
  deadlines_.erase(it);
}

std::optional<std::uint64_t> TimerQueue::next_deadline() const {
  if (timers_.empty()) return std::nullopt;
  return timers_.begin()->first.first;
}

std::function<void()> TimerQueue::take_due(std::uint64_t now_us) {
  // A deadline equal to now_us is due; an empty function tells the caller none is.
  if (timers_.empty() || timers_.begin()->first.first > now_us) return {};
  auto node = timers_.extract(timers_.begin());
  deadlines_.erase(node.key().second);
  return std::move(node.mapped());
}

void TimerQueue::clear() {
  timers_.clear();
  // next_id_ runs on, so an id from before does not match a later timer.
  deadlines_.clear();
}

}  // namespace pc
