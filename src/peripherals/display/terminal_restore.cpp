// Fixed storage for restoring the terminal from a signal handler.
#include "peripherals/display/terminal_restore.h"

#include <curses.h>
#include <fcntl.h>
#include <limits.h>
#include <term.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace peripherals::terminal_restore {
namespace {

constexpr std::size_t kResetCapacity = 512;

int g_fd = -1;
termios g_modes{};
char g_reset[kResetCapacity];
std::size_t g_reset_size = 0;
std::atomic<bool> g_armed{false};
static_assert(std::atomic<bool>::is_always_lock_free);
// The terminal's name, to open it again for the reset bytes: a file
// description of our own can be made non-blocking without the shell's (which
// fd shares) ever seeing O_NONBLOCK. Empty when it has none.
char g_path[PATH_MAX];

int append(int ch) {
  if (g_reset_size < kResetCapacity) g_reset[g_reset_size++] = static_cast<char>(ch);
  return ch;
}

void append_capability(const char* name) {
  const char* value = tigetstr(name);
  // tigetstr gives (char*)-1 for a name that is not a string capability.
  if (value != nullptr && value != reinterpret_cast<const char*>(-1)) tputs(value, 1, append);
}

// As much of the reset as the terminal takes now.
void write_without_blocking() {
  int fd = g_path[0] ? open(g_path, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
  const bool own = fd >= 0;
  int flags = -1;
  if (!own) {
    // Not ours to open (another user's terminal, after su): fd itself, made
    // non-blocking only for these writes.
    fd = g_fd;
    flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags | O_NONBLOCK) != 0) return;
  }
  std::size_t done = 0;
  while (done < g_reset_size) {
    const ssize_t n = write(fd, g_reset + done, g_reset_size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // EAGAIN: the terminal takes nothing now
    done += static_cast<std::size_t>(n);
  }
  if (own) {
    close(fd);
  } else {
    fcntl(fd, F_SETFL, flags);
  }
}

}  // namespace

void arm(int fd, const termios& modes, int last_row) {
  g_armed.store(false);
  g_fd = fd;
  if (ttyname_r(fd, g_path, sizeof g_path) != 0) g_path[0] = '\0';
  g_modes = modes;
  g_reset_size = 0;
  if (const char* cup = tigetstr("cup");
      cup != nullptr && cup != reinterpret_cast<const char*>(-1)) {
    tputs(tiparm(cup, last_row, 0), 1, append);
  }
  append_capability("sgr0");
  append_capability("cnorm");
  append_capability("rmkx");
  append_capability("rmcup");
  g_armed.store(true);
}

void disarm() { g_armed.store(false); }

void restore() noexcept {
  if (!g_armed.exchange(false)) return;
  // The shell has the terminal (the process was stopped and sent to the
  // background): it is the shell's to set, and trying would stop the process.
  const pid_t owner = tcgetpgrp(g_fd);
  if (owner >= 0 && owner != getpgrp()) return;
  // The modes first: they are what the shell needs, and they are set at once
  // even while a write of the display's waits for the terminal to read.
  tcsetattr(g_fd, TCSANOW, &g_modes);
  write_without_blocking();
}

}  // namespace peripherals::terminal_restore
