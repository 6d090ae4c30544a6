// Assembles command lines from the bytes the terminal sends in command mode:
// "AT" or "at" (both letters in one case) opens a line, spaces are dropped,
// S5 takes back a character, S3 ends the line, and "A/" repeats the last
// line at once. Anything outside a line is ignored. Pure: no I/O.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace peripherals::modem {

class CommandLine {
 public:
  // Longest line, "AT" included; a longer one is kept as overflowed and
  // answered ERROR when it ends.
  static constexpr std::size_t kMaxLength = 255;

  enum class Event { kNone, kLine, kRepeat };

  // One byte from the terminal. kLine: line() holds the text after "AT"
  // (overflowed() says whether it fitted). kRepeat: line() holds the last
  // line again.
  Event feed(std::uint8_t byte, std::uint8_t carriage_return, std::uint8_t backspace);

  const std::string& line() const { return line_; }
  bool overflowed() const { return overflowed_; }

 private:
  enum class State { kIdle, kSawA, kLine };

  State state_ = State::kIdle;
  bool lower_case_ = false;
  bool overflowed_ = false;
  std::string line_;
  std::string last_line_;
};

}  // namespace peripherals::modem
