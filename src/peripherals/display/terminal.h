// The user's terminal under ncurses: taken in the modes the display needs,
// read key by key without blocking, and given back exactly as it was.
// Every call belongs to one thread, the display's.
#pragma once
#include <termios.h>

#include <cstdio>
#include <optional>
#include <string>

#include "peripherals/display/key_decoder.h"

struct screen;

namespace peripherals {

class Terminal {
 public:
  struct Options {
    int input_fd = 0;
    int output_fd = 1;
    std::string term;  // empty: $TERM
  };

  // Sets the locale from the environment, then takes the terminal. Throws
  // std::runtime_error with a message for the user when it cannot, leaving
  // the terminal untouched.
  explicit Terminal(const Options& options);
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Asks the terminal for its size and fits ncurses' screen to it.
  void update_size();
  // The next key the terminal has sent, nullopt when none is waiting.
  std::optional<TerminalKey> read_key();

 private:
  int output_fd_;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  screen* screen_ = nullptr;
  termios saved_modes_{};
};

}  // namespace peripherals
