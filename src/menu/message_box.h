// MENU: the one-line message box that waits for Enter.
#pragma once
#include <cstdint>

namespace program {

void warn(std::uint16_t x, std::uint16_t y, const char* msg);

}  // namespace program
