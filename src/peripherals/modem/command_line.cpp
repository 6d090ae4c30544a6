// Command line assembly, one byte at a time.
#include "peripherals/modem/command_line.h"

namespace peripherals::modem {

// A three-state machine: an A moves it from idle to kSawA, a T in the same case opens the line,
// and the carriage return closes it and reports kLine. The text stays in line_ until the next line
// opens or a repeat replaces it.
CommandLine::Event CommandLine::feed(std::uint8_t byte, std::uint8_t carriage_return,
                                     std::uint8_t backspace) {
  // The terminal may send with parity; commands are seven-bit text.
  const char c = static_cast<char>(byte & 0x7F);
  switch (state_) {
    case State::kIdle:
      if (c == 'A' || c == 'a') {
        state_ = State::kSawA;
        lower_case_ = (c == 'a');
      }
      return Event::kNone;

    case State::kSawA:
      if (c == (lower_case_ ? 't' : 'T')) {
        state_ = State::kLine;
        line_.clear();
        overflowed_ = false;
      } else if (c == '/') {
        state_ = State::kIdle;
        line_ = last_line_;
        overflowed_ = false;
        return Event::kRepeat;
      } else if (c == 'A' || c == 'a') {
        // The newest A counts, so "AAT" still opens a line.
        lower_case_ = (c == 'a');
      } else {
        state_ = State::kIdle;
      }
      return Event::kNone;

    case State::kLine:
      // Tested before the control characters are dropped below, or the line would never end.
      if (c == static_cast<char>(carriage_return & 0x7F)) {
        state_ = State::kIdle;
        // An overflowed line is not remembered; "A/" then repeats the one before it.
        if (!overflowed_) last_line_ = line_;
        return Event::kLine;
      }
      if (c == static_cast<char>(backspace & 0x7F)) {
        if (!line_.empty() && !overflowed_) line_.pop_back();
        return Event::kNone;
      }
      if (c == ' ' || c < 0x20 || c == 0x7F) return Event::kNone;
      // The 2 stands for "AT", which is not stored, so line_ holds at most 253 characters.
      if (line_.size() + 2 < kMaxLength) {
        line_ += c;
      } else {
        overflowed_ = true;
      }
      return Event::kNone;
  }
  return Event::kNone;
}

}  // namespace peripherals::modem
