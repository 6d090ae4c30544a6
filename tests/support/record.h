// What a piece of code run as the program saw, written on the CPU thread and
// read by the test. The code is a plain function, so the record it writes is
// the one of the binary (g_record); the rig's fixture empties it before each
// test.
#pragma once
#include <mutex>
#include <string>
#include <vector>

namespace support {

class Record {
 public:
  void add(int value) {
    std::lock_guard lock(mutex_);
    values_.push_back(value);
  }
  void add(const std::string& text) {
    std::lock_guard lock(mutex_);
    texts_.push_back(text);
  }
  std::vector<int> values() const {
    std::lock_guard lock(mutex_);
    return values_;
  }
  std::vector<std::string> texts() const {
    std::lock_guard lock(mutex_);
    return texts_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    values_.clear();
    texts_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::vector<int> values_;
  std::vector<std::string> texts_;
};

inline Record g_record;

}  // namespace support
