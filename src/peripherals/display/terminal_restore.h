// What a fatal-signal handler or the shutdown deadline needs to give the
// terminal back: its modes as they were before the display took it and the
// bytes that undo ncurses' screen modes, kept in fixed storage so that
// restoring takes no lock, allocates nothing and never blocks.
#pragma once
#include <termios.h>

namespace peripherals::terminal_restore {

// Keeps fd's modes and the reset bytes of the current ncurses terminal
// (cursor home to the last row, normal attributes and cursor, keypad off,
// main screen). Called on the display thread once the terminal is taken.
void arm(int fd, const termios& modes, int last_row);
void disarm();
// Async-signal-safe and never blocks, also on a terminal that has stopped
// reading (or while the display thread is stuck writing to it): the modes go
// back at once (TCSANOW), and the reset bytes are written without waiting,
// as far as the terminal takes them. Does nothing unless armed, or while
// another process group has the terminal; disarms.
void restore() noexcept;

}  // namespace peripherals::terminal_restore
