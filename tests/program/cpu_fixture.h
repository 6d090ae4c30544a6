// Runs a piece of the program as the CPU of a powered-on virtual PC with the
// test clock, so a test can push keys while the program waits for them and
// look at the screen in between.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <utility>

#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/video_memory.h"

namespace cpu_fixture {

class Cpu {
 public:
  Cpu() : machine_(clock_, pc::MachineOptions{.pace = false}) { machine_.power_on(); }
  ~Cpu() { machine_.power_off(); }
  Cpu(const Cpu&) = delete;
  Cpu& operator=(const Cpu&) = delete;

  // Starts body as the program; returns once it waits for a key or has ended.
  void run(std::function<void()> body) {
    body_ = std::move(body);
    machine_.launch(&Cpu::entry);
    machine_.wait_until_idle();
  }
  // Each returns once the program waits again or has ended.
  void key(std::uint16_t word) {
    machine_.keyboard().push(word);
    machine_.wait_until_idle();
  }
  void keys(std::initializer_list<std::uint16_t> words) {
    for (auto word : words) key(word);
  }
  bool finished() const { return machine_.program_finished(); }

  // The screen, 1-based screen coordinates.
  pc::Cell cell(int column, int row) { return video().cell(column - 1, row - 1); }
  std::uint8_t attr(int column, int row) { return cell(column, row).attr; }
  std::string text(int left, int right, int row) {
    std::string s;
    for (int c = left; c <= right; ++c) s += static_cast<char>(cell(c, row).ch);
    return s;
  }
  // Fills the screen with a pattern that differs from cell to cell, so a
  // restored rectangle shows any cell that comes back wrong.
  void fill_pattern() {
    for (int row = 1; row <= pc::VideoMemory::kRows; ++row) {
      for (int column = 1; column <= pc::VideoMemory::kColumns; ++column) {
        video().set_cell(column - 1, row - 1, pattern(column, row));
      }
    }
  }
  static pc::Cell pattern(int column, int row) {
    return {static_cast<std::uint8_t>('!' + (column * 7 + row * 3) % 90),
            static_cast<std::uint8_t>((column + row * 5) % 256)};
  }

  pc::VideoMemory& video() { return machine_.video(); }
  pc::Machine& machine() { return machine_; }
  pc::TestClock& clock() { return clock_; }

 private:
  // The machine runs a plain function; each test runs in its own process.
  static inline std::function<void()> body_;
  static void entry() { body_(); }

  pc::TestClock clock_;
  pc::Machine machine_;
};

}  // namespace cpu_fixture
