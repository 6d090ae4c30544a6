// MENU: the dialing commands.
#pragma once
#include <cstdint>

namespace program {

extern char dial_string[40];

void do_dial(std::int16_t r);

}  // namespace program
