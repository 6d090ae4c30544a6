// Program state shared by the modules.
#include "main/state.h"

namespace program {

std::int16_t mode = 0;
std::int16_t quit = 0;
std::uint8_t initialized = 0;
std::uint8_t connected = 0;
bool ansi_console = false;

}  // namespace program
