// The UART's line settings as a tty's termios settings.
#pragma once
#include <termios.h>

#include "pc/line.h"

namespace peripherals {

// Raw bytes, no flow control, modem lines ignored for reading (CLOCAL: the
// program talks to a modem in command mode before any carrier), and no HUPCL.
void make_raw_line(termios& settings);

// Rate (the nearest standard rate; unchanged while the divisor is 0), data
// bits, parity (mark and space through CMSPAR) and stop bits.
void apply_line_settings(termios& settings, const pc::LineSettings& line);

}  // namespace peripherals
