// Taking and giving back the user's terminal with ncurses.
#include "peripherals/display/terminal.h"

#include <curses.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "peripherals/display/terminal_restore.h"
#include "peripherals/display/terminfo_check.h"

namespace peripherals {
namespace {

// Long enough for a terminal's key sequence to arrive whole, short enough
// that a lone Esc is not noticed as late.
constexpr int kEscDelayMs = 25;

[[noreturn]] void fail(const std::string& reason) {
  throw std::runtime_error("cannot take the terminal for the screen: " + reason);
}

// ncurses puts its own handlers on these where none is set, and would then
// call into itself from whichever thread a signal lands on; the process's
// signals belong to the power switch, so newterm() may not keep them. SIGTSTP
// is ignored while newterm() runs: finding it taken, ncurses leaves it alone
// for good instead of switching it off and on around every refresh.
class KeepSignalHandlers {
 public:
  KeepSignalHandlers() {
    for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], nullptr, &saved_[i]);
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGTSTP, &ignore, nullptr);
  }
  ~KeepSignalHandlers() {
    for (int i = 0; i < kCount; ++i) sigaction(kSignals[i], &saved_[i], nullptr);
  }

 private:
  static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGTSTP, SIGWINCH};
  static constexpr int kCount = 4;
  struct sigaction saved_[kCount] {};
};

// A stream of its own over fd, which it closes.
std::FILE* stream_of(int fd, const char* mode) {
  if (fd < 0) fail(std::strerror(errno));
  std::FILE* file = fdopen(fd, mode);
  if (file == nullptr) {
    close(fd);
    fail(std::strerror(errno));
  }
  return file;
}

std::FILE* open_copy(int fd, const char* mode) { return stream_of(dup(fd), mode); }

bool same_terminal(int a, int b) {
  struct stat first {};
  struct stat second {};
  return isatty(a) && isatty(b) && fstat(a, &first) == 0 && fstat(b, &second) == 0 &&
         first.st_rdev == second.st_rdev;
}

// The keys come from the terminal the screen is drawn on: standard input when
// it is that terminal, else the terminal opened anew by its name.
std::FILE* open_input(int input_fd, int output_fd) {
  if (same_terminal(input_fd, output_fd)) return open_copy(input_fd, "r");
  char path[PATH_MAX];
  const int error = ttyname_r(output_fd, path, sizeof path);
  if (error != 0) errno = error;
  const int fd = error == 0 ? open(path, O_RDONLY | O_NOCTTY | O_CLOEXEC) : -1;
  if (fd < 0) {
    fail(std::string(
             "the input is not the screen's terminal, which cannot be opened for the keys: ") +
         std::strerror(errno));
  }
  return stream_of(fd, "r");
}

}  // namespace

Terminal::Terminal(const Options& options) : output_fd_(options.output_fd) {
  // The terminal's character set is all ncurses needs; numbers and messages
  // stay in the C locale the program was written for.
  std::setlocale(LC_CTYPE, "");
  if (!isatty(output_fd_)) fail("the output is not a terminal");
  if (tcgetattr(output_fd_, &saved_modes_) != 0) fail(std::strerror(errno));
  std::string term = options.term;
  if (term.empty()) {
    const char* env = std::getenv("TERM");
    if (env == nullptr || *env == '\0')
      fail("TERM is not set (set it to your terminal's type, e.g. xterm-256color)");
    term = env;
  }
  if (auto problem = terminal_type_problem(term, output_fd_)) fail(*problem);
  in_ = open_input(options.input_fd, output_fd_);
  try {
    out_ = open_copy(output_fd_, "w");
  } catch (...) {
    std::fclose(in_);
    throw;
  }
  {
    KeepSignalHandlers keep;
    screen_ = newterm(term.c_str(), out_, in_);
  }
  if (screen_ == nullptr) {
    std::fclose(in_);
    std::fclose(out_);
    tcsetattr(output_fd_, TCSANOW, &saved_modes_);
    fail("ncurses cannot use the terminal type \"" + term + "\"");
  }
  // Until it has once come back from endwin(), ncurses sends what it has
  // after every cursor movement, a write per changed row; after one round
  // trip a frame goes out in one write.
  endwin();
  doupdate();
  // Raw: Ctrl+C, Ctrl+S and the like are keys for the program, not signals
  // or flow control.
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(kEscDelayMs);
  // No look for typed keys between a frame's rows, to cut it short: the
  // display reads the keys between frames.
  typeahead(-1);
  terminal_restore::arm(output_fd_, saved_modes_, LINES - 1);
}

Terminal::~Terminal() {
  const bool ours = !given_back_ && in_foreground();
  // endwin waits for a terminal that has stopped reading; the restore stays
  // armed meanwhile, for the shutdown deadline.
  if (ours) endwin();
  delscreen(screen_);
  std::fclose(in_);
  std::fclose(out_);
  if (ours) tcsetattr(output_fd_, TCSANOW, &saved_modes_);
  terminal_restore::disarm();
}

int Terminal::input_fd() const { return fileno(in_); }

bool Terminal::in_foreground() const {
  const pid_t owner = tcgetpgrp(output_fd_);
  return owner < 0 || owner == getpgrp();
}

void Terminal::give_back() {
  if (given_back_) return;
  // As at exit: the modes found at start, keypad off, main screen, cursor
  // shown on the last row. ncurses keeps the screen for take_back.
  endwin();
  terminal_restore::disarm();
  given_back_ = true;
}

bool Terminal::take_back() {
  if (!in_foreground()) return false;
  // Stopped without warning (SIGSTOP), the terminal may have been the shell's
  // meanwhile: leave it as ncurses would, so that the next refresh takes it
  // again entirely.
  if (!given_back_) endwin();
  given_back_ = false;
  // The next refresh sets the program's modes again (raw, no echo) and the
  // alternate screen, and clearok makes it repaint all; the keypad mode
  // ncurses would only send again at the next key read, so it goes now.
  keypad(stdscr, TRUE);
  clearok(curscr, TRUE);
  terminal_restore::arm(output_fd_, saved_modes_, LINES - 1);
  return true;
}

void Terminal::update_size() {
  winsize size{};
  if (ioctl(output_fd_, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
    terminal_restore::arm(output_fd_, saved_modes_, LINES - 1);
  }
}

std::optional<TerminalKey> Terminal::read_key() {
  wint_t ch = 0;
  const int kind = wget_wch(stdscr, &ch);
  if (kind == ERR) return std::nullopt;
  return TerminalKey{kind == KEY_CODE_YES ? TerminalKey::kKeyCode : TerminalKey::kCharacter,
                     static_cast<std::uint32_t>(ch)};
}

}  // namespace peripherals
