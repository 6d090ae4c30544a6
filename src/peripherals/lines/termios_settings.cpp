// termios from the UART's line settings.
#include "peripherals/lines/termios_settings.h"

#include <cstdint>
#include <cstdlib>

namespace peripherals {
namespace {

// Translates the UART's rate, data bits, parity and stop bits into termios flags through small
// lookups. Both public functions only edit the caller's structure; applying it to a tty is left to
// the caller.
struct Rate {
  std::uint32_t baud;
  speed_t speed;
};

constexpr Rate kRates[] = {{50, B50},        {75, B75},       {110, B110},     {134, B134},
                           {150, B150},      {200, B200},     {300, B300},     {600, B600},
                           {1200, B1200},    {1800, B1800},   {2400, B2400},   {4800, B4800},
                           {9600, B9600},    {19200, B19200}, {38400, B38400}, {57600, B57600},
                           {115200, B115200}};

speed_t nearest_speed(std::uint32_t baud) {
  const Rate* best = &kRates[0];
  for (const Rate& rate : kRates) {
    // Strictly less, so a tie keeps the earlier, slower rate: 2100 is 300 away from both 1800 and
    // 2400 and gives B1800.
    if (std::labs(static_cast<long>(rate.baud) - static_cast<long>(baud)) <
        std::labs(static_cast<long>(best->baud) - static_cast<long>(baud))) {
      best = &rate;
    }
  }
  return best->speed;
}

tcflag_t size_flag(int data_bits) {
  switch (data_bits) {
    case 5: return CS5;
    case 6: return CS6;
    case 7: return CS7;
    default: return CS8;
  }
}

tcflag_t parity_flags(char parity) {
  switch (parity) {
    case 'O': return PARENB | PARODD;
    case 'E': return PARENB;
    // With CMSPAR the parity bit is constant, and PARODD selects mark (1) over space (0).
    case 'M': return PARENB | CMSPAR | PARODD;
    case 'S': return PARENB | CMSPAR;
    default: return 0;
  }
}

}  // namespace

void make_raw_line(termios& settings) {
  cfmakeraw(&settings);
  settings.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
  settings.c_cflag &= ~(HUPCL | CRTSCTS);
  settings.c_cflag |= CLOCAL | CREAD;
  // A blocking read returns as soon as one byte is there, with no timer.
  settings.c_cc[VMIN] = 1;
  settings.c_cc[VTIME] = 0;
}

void apply_line_settings(termios& settings, const pc::LineSettings& line) {
  if (line.baud != 0) cfsetspeed(&settings, nearest_speed(line.baud));
  // The old bits must go first: the size is a multi-bit field, and OR-ing a new size over the old
  // one would mix the two.
  settings.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
  settings.c_cflag |= size_flag(line.data_bits) | parity_flags(line.parity);
  if (line.stop_bits == 2) settings.c_cflag |= CSTOPB;
}

}  // namespace peripherals
