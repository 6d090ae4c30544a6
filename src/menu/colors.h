// MENU: colour settings and the shared short-lived screen store.
#pragma once
#include <cstdint>

#include "screen/window.h"

namespace program {

extern std::uint8_t msg_fg, msg_bg;  // frame, bar, pull-down boxes, dial-string box
extern std::uint8_t rev_fg, rev_bg;  // title of the open menu
extern std::uint8_t ttl_fg;          // title line
extern std::uint8_t reg_fg, reg_bg;  // read by nothing

// Holds the screen under a pull-down box, the dial-string box or a message box.
extern wintype temp;

}  // namespace program
