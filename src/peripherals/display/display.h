// The user's terminal as the PC's screen and keyboard: a thread of its own
// that owns every ncurses call, redraws the cells of video memory that
// changed, and turns the terminal's keys into BIOS key words.
#pragma once
#include <memory>
#include <string>

namespace pc {
class Machine;
}

namespace peripherals::transfer {
class Desk;
}

namespace peripherals {

struct DisplayOptions {
  // Show the attribute's blink bit as blinking text instead of ignoring it.
  bool blink = false;
  // The terminal to take; the process's standard input and output by default.
  int input_fd = 0;
  int output_fd = 1;
  // Terminal type; empty means $TERM.
  std::string term;
  // Esc followed by a digit within this window gives F1-F10 (0 is F10), for
  // desktop terminals that keep F1 and F10 for themselves.
  unsigned esc_digit_window_ms = 300;
  // The frame: under load the screen is drawn once per frame, each draw with
  // all that changed since the last; the first change after a quiet frame is
  // drawn at once. 16 ms is a 60 Hz monitor's picture: drawing more often
  // only costs a flood more frames that nobody sees.
  unsigned min_redraw_interval_ms = 16;
  // File transfers: Alt-D and Alt-U, and every key while its panel is up,
  // go to the desk, and its panel is drawn over the screen. None: off.
  transfer::Desk* transfer = nullptr;
};

class Display {
 public:
  // Becomes the video memory's change listener: construct it before the
  // program runs.
  explicit Display(pc::Machine& machine, DisplayOptions options = {});
  ~Display();  // stop()
  Display(const Display&) = delete;
  Display& operator=(const Display&) = delete;

  // Takes the terminal and starts the display thread. Throws
  // std::runtime_error with a message for the user when the terminal cannot
  // be used (unknown terminal type, not a terminal); the terminal is then
  // left as it was.
  void start();
  // Ends the thread and gives the terminal back exactly as it was. Safe to
  // call more than once.
  void stop();

  // Job control, from whoever takes the process's signals. suspend gives
  // the terminal back as it was, before the process stops (SIGTSTP); resume,
  // once it goes on (SIGCONT), takes the terminal again and redraws all of
  // it, or leaves the terminal alone while another process group (the
  // shell) has it. Each returns once the display thread has done it, or
  // after a second when it does not answer. Nothing is drawn and no key is
  // read while the terminal is not the display's.
  void suspend();
  void resume();

  // Async-signal-safe best effort for fatal signals: puts the terminal back
  // (the saved terminal modes, the reset sequences) without ncurses' locks or
  // allocation. Does nothing when no display holds the terminal.
  static void emergency_restore();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace peripherals
