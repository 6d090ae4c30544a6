// What a fatal-signal handler needs to give the terminal back: its modes as
// they were before the display took it and the bytes that undo ncurses'
// screen modes, kept in fixed storage so that restoring takes no lock and
// allocates nothing.
#pragma once
#include <termios.h>

namespace peripherals::terminal_restore {

// Keeps fd's modes and the reset bytes of the current ncurses terminal
// (cursor home to the last row, normal attributes and cursor, keypad off,
// main screen). Called on the display thread once the terminal is taken.
void arm(int fd, const termios& modes, int last_row);
void disarm();
// Async-signal-safe. Does nothing unless armed, or while another process
// group has the terminal; disarms.
void restore() noexcept;

}  // namespace peripherals::terminal_restore
