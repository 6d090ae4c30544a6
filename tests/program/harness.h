// Whole-program test harness: the real program on the real virtual PC, with a
// scripted keyboard, the test clock and a test line as the modem at 0x2F8.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/test_line.h"

namespace harness {

struct Options {
  bool uart_at_com2 = true;  // false: nothing at 0x2F8, the start-up fails
  bool pace = false;
  bool ansi = false;  // the console's ANSI driver is loaded
  // Fill the screen with this before the program starts, as DOS left it.
  char dos_fill = '.';
  std::uint8_t dos_attr = 0x07;
  int dos_cursor_x = 5;  // 1-based screen position of the DOS cursor
  int dos_cursor_y = 7;
};

class Program {
 public:
  explicit Program(Options options = {});
  ~Program();  // powers off, which joins the CPU thread
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Starts program::main on the CPU thread and waits until it idles.
  void start();
  // Each of these waits until the program idles again.
  void key(std::uint16_t key_word);
  void keys(std::initializer_list<std::uint16_t> key_words);
  // Types text: each character with its key word; '\r' is Enter, '\b' Backspace.
  void type(std::string_view text);
  // The host sends these bytes.
  void host(std::string_view bytes);

  // The screen, 1-based screen coordinates.
  std::string row_text(int row) const;            // 80 characters
  std::string text(int left, int right, int row) const;
  std::uint8_t attr(int column, int row) const;
  pc::Cell cell(int column, int row) const;
  std::pair<int, int> cursor() const;            // column, row
  std::uint64_t bells() const;

  bool finished() const;  // program::main has returned
  std::string sent() const { return line_.sent(); }

  pc::TestClock& clock() { return clock_; }
  pc::TestLine& line() { return line_; }
  pc::Machine& machine() { return machine_; }

 private:
  Options options_;
  pc::TestClock clock_;
  pc::TestLine line_{clock_};
  pc::Machine machine_;
};

}  // namespace harness
