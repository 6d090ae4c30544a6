// Taking and giving back the user's terminal with ncurses.
#include "peripherals/display/terminal.h"

#include <curses.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <clocale>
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

std::FILE* open_copy(int fd, const char* mode) {
  const int copy = dup(fd);
  if (copy < 0) fail(std::strerror(errno));
  std::FILE* file = fdopen(copy, mode);
  if (file == nullptr) {
    close(copy);
    fail(std::strerror(errno));
  }
  return file;
}

}  // namespace

Terminal::Terminal(const Options& options) : output_fd_(options.output_fd) {
  std::setlocale(LC_ALL, "");
  if (!isatty(output_fd_)) fail("the output is not a terminal");
  if (tcgetattr(output_fd_, &saved_modes_) != 0) fail(std::strerror(errno));
  std::string term = options.term;
  if (term.empty()) {
    const char* env = std::getenv("TERM");
    if (env == nullptr || *env == '\0') fail("TERM is not set (set it to your terminal's type, e.g. xterm-256color)");
    term = env;
  }
  if (auto problem = terminal_type_problem(term, output_fd_)) fail(*problem);
  in_ = open_copy(options.input_fd, "r");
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
  // Raw: Ctrl+C, Ctrl+S and the like are keys for the program, not signals
  // or flow control.
  raw();
  noecho();
  nonl();
  intrflush(stdscr, FALSE);
  keypad(stdscr, TRUE);
  nodelay(stdscr, TRUE);
  set_escdelay(kEscDelayMs);
  terminal_restore::arm(output_fd_, saved_modes_, LINES - 1);
}

Terminal::~Terminal() {
  terminal_restore::disarm();
  endwin();
  delscreen(screen_);
  std::fclose(in_);
  std::fclose(out_);
  tcsetattr(output_fd_, TCSADRAIN, &saved_modes_);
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
