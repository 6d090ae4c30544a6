// A powered-on machine whose CPU thread runs a test's entry, for tests of the
// key and standard-input services that block the CPU. Each step waits until
// the CPU is blocked again, so no test waits real time.
#pragma once
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/machine.h"

namespace pc::testing {

// What the entry saw, written on the CPU thread and read by the test.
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

 private:
  mutable std::mutex mutex_;
  std::vector<int> values_;
  std::vector<std::string> texts_;
};

class CpuTest : public ::testing::Test {
 protected:
  CpuTest() { machine.power_on(); }
  ~CpuTest() override { machine.power_off(); }

  void run(void (*entry)()) {
    machine.launch(entry);
    machine.wait_until_idle();
  }
  void key(std::uint16_t word) {
    machine.keyboard().push(word);
    machine.wait_until_idle();
  }
  void type(std::string_view text) {
    for (char ch : text) key(key::for_char(static_cast<std::uint8_t>(ch)));
  }

  // 1-based screen coordinates.
  std::string text(int left, int right, int row) {
    std::string s;
    for (int column = left; column <= right; ++column) {
      s += static_cast<char>(machine.video().cell(column - 1, row - 1).ch);
    }
    return s;
  }
  std::pair<int, int> cursor() {
    VideoMemory::Snapshot snapshot;
    machine.video().take_changes(snapshot);
    return {snapshot.cursor_column + 1, snapshot.cursor_row + 1};
  }
  std::uint64_t bells() {
    VideoMemory::Snapshot snapshot;
    machine.video().take_changes(snapshot);
    return snapshot.bells;
  }

  TestClock clock;
  Machine machine{clock, MachineOptions{.pace = false}};
};

}  // namespace pc::testing
