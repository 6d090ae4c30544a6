// The whole program on the rig: program::main on the CPU thread, with the
// program's receive-ring gauge given to the PC, the DOS screen it starts on,
// and a test line as the modem at COM2.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "support/rig.h"

namespace support {

// The PC's options as the process entry gives them: unpaced, the receiver
// takes a character only while the program's receive ring has room for it.
pc::MachineOptions program_machine_options(bool pace = false, bool ansi = false);

// Test lines at the base ports the serial driver knows: COM1 (and COM3),
// COM2, and COM4 unless left empty. The PC's options are the rig's.
RigOptions serial_port_lines(bool with_com4 = true);

struct ProgramOptions {
  bool uart_at_com2 = true;  // false: nothing at 0x2F8, the start-up fails
  bool pace = false;
  bool ansi = false;  // the console's ANSI driver is loaded
  bool ice = false;   // with it, bit 7 starts as a bright background
  // Fill the screen with this before the program starts, as DOS left it.
  char dos_fill = '.';
  std::uint8_t dos_attr = 0x07;
  int dos_cursor_x = 5;  // 1-based screen position of the DOS cursor
  int dos_cursor_y = 7;
};

class Program : public Rig {
 public:
  explicit Program(ProgramOptions options = {});

  // Starts program::main and waits until it idles.
  void start();
  // The host sends these bytes; waits until the program idles again.
  void host(std::string_view bytes);
  std::string sent() { return line().sent(); }
  using Rig::line;
  TestLine& line() { return Rig::line(pc::Machine::kCom2Base); }
};

}  // namespace support
