// The machine's pending timers, by deadline on the machine's clock. The
// CPU's alone.
#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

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
  Id next_id_ = 1;
  // Keyed by (deadline, id): equal deadlines fire in the order they were set.
  std::map<std::pair<std::uint64_t, Id>, std::function<void()>> timers_;
  std::map<Id, std::uint64_t> deadlines_;
};

}  // namespace pc
