// Program state shared by the modules.
#pragma once
#include <cstdint>

namespace program {

extern std::int16_t mode;         // 1 terminal, 2 client; other values drop received bytes
extern std::int16_t quit;         // 1 ends the main loop
extern std::uint8_t initialized;  // 1 after a successful modem start-up
extern std::uint8_t connected;    // consulted by the dialing commands; nothing sets it
extern bool ansi_console;         // an ANSI console driver is installed: asked once at start

}  // namespace program
