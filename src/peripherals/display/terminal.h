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

  // Sets the locale from the environment, then takes the terminal. Keys are
  // read from input_fd when it is the output's terminal, else from that
  // terminal opened anew (standard input redirected from a file or a pipe).
  // Throws std::runtime_error with a message for the user when it cannot,
  // leaving the terminal untouched.
  explicit Terminal(const Options& options);
  // Gives the terminal back as it was, unless it is given back already or
  // belongs to another process group now (the shell, after a stop).
  ~Terminal();
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  // Where the keys come from, to wait on.
  int input_fd() const;
  // Asks the terminal for its size and fits ncurses' screen to it.
  void update_size();
  // The next key the terminal has sent, nullopt when none is waiting.
  std::optional<TerminalKey> read_key();

  // Job control. give_back puts the terminal as it was before the process
  // stops (modes, keypad, main screen, cursor); take_back takes it again
  // (raw modes, keypad, alternate screen, everything to be redrawn), also
  // when the process was stopped without being asked and the shell has had
  // the terminal meanwhile. take_back does nothing and returns false while
  // another process group has the terminal.
  void give_back();
  bool take_back();
  bool given_back() const { return given_back_; }
  // Whether this process group has the terminal (or no one does: it is not
  // a controlling terminal).
  bool in_foreground() const;

 private:
  int output_fd_;
  std::FILE* in_ = nullptr;
  std::FILE* out_ = nullptr;
  screen* screen_ = nullptr;
  termios saved_modes_{};
  bool given_back_ = false;
};

}  // namespace peripherals
