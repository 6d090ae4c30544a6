// The tests' one powered machine: a virtual PC on the test clock with test
// lines (or the test's own lines) at the base ports it names, powered on for
// the rig's life. A test runs a piece of code as the program on its CPU
// thread, types keys, and reads the screen and the port accesses back; every
// step returns once the machine is idle again (the CPU waits in its event
// loop with nothing ready), so no test waits real time and nothing runs
// beside the test's reads: the test clock moves only when a test moves it.
// The layers' helpers are built on it: support/program.h (the whole
// program), support/driver.h (a small DOS driver for the PC's tests), and
// the modem's rig in tests/peripherals.
#pragma once
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pc/machine.h"
#include "pc/video_memory.h"
#include "support/test_clock.h"
#include "support/test_line.h"

namespace support {

// A line of the test's own at a base port; it must outlive the rig, whose
// power-off stops it.
struct WiredLine {
  std::uint16_t base_port;
  pc::Line* line;
};

struct RigOptions {
  // Unpaced unless a test asks for pacing: each character moves as soon as
  // the other side can take it.
  pc::MachineOptions machine = {.pace = false};
  // A test line at each of these base ports.
  std::vector<std::uint16_t> test_lines = {};
  std::vector<WiredLine> lines = {};
};

class Rig {
 public:
  explicit Rig(RigOptions options = {});
  ~Rig();  // powers off, which ends a program still waiting and joins its CPU thread
  Rig(const Rig&) = delete;
  Rig& operator=(const Rig&) = delete;

  // Runs body as the program on a CPU thread of the machine's own; returns
  // once it waits for a key, or has ended.
  void run(std::function<void()> body);
  bool finished() const;  // the body has returned
  // Waits until the CPU is blocked and nothing is in flight.
  void idle();

  // Each of these waits until the program idles again. A full BIOS buffer
  // takes more keys once the program has read what it holds.
  void key(std::uint16_t key_word);
  void keys(std::initializer_list<std::uint16_t> key_words);
  // Types text: each character with its key word ('\r' is Enter, '\b'
  // Backspace).
  void type(std::string_view text);

  // The screen, in 1-based screen coordinates.
  pc::Cell cell(int column, int row) const;
  std::uint8_t attr(int column, int row) const;
  std::string text(int left, int right, int row) const;
  std::string row_text(int row) const;  // 80 characters
  std::string screen_text() const;      // every row, each ending in '\n'
  std::pair<int, int> cursor() const;   // column, row
  std::uint64_t bells() const;
  // Fills the screen with a pattern that differs from cell to cell, so a
  // restored rectangle shows any cell that comes back wrong.
  void fill_pattern();
  static pc::Cell pattern(int column, int row);

  // Records every port access of the CPU and of handlers from now on.
  void record_io();
  // Stops recording and gives what was recorded once the machine is idle:
  // "in 2FB" for a read, "out 2FB=03" for a write.
  std::vector<std::string> recorded_io();
  const std::vector<pc::IoAccess>& io_trace() const { return trace_; }

  TestLine& line(std::uint16_t base_port);  // the test line at that port
  pc::Machine& machine() { return machine_; }
  TestClock& clock() { return clock_; }
  pc::VideoMemory& video() { return machine_.video(); }

 private:
  // Reading video memory does not change the machine; its accessors are
  // simply not const.
  pc::VideoMemory& screen() const { return const_cast<pc::Machine&>(machine_).video(); }
  pc::VideoMemory::Snapshot snapshot() const;

  TestClock clock_;
  std::map<std::uint16_t, std::unique_ptr<TestLine>> test_lines_;
  pc::Machine machine_;
  std::vector<pc::IoAccess> trace_;
};

// "in 2FB" for a read, "out 2FB=03" for a write: a failing comparison of
// port accesses shows the whole sequence readably.
std::string describe(const pc::IoAccess& access);

// A screen row as text: the text and the spaces after it, 80 characters.
inline std::string padded(std::string text) {
  text.resize(80, ' ');
  return text;
}

}  // namespace support
