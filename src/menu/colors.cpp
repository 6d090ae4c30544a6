// MENU: colour settings and the shared short-lived screen store.
#include "menu/colors.h"

namespace program {

std::uint8_t msg_fg = 7, msg_bg = 1;
std::uint8_t rev_fg = 15, rev_bg = 1;
std::uint8_t ttl_fg = 14;
std::uint8_t reg_fg = 7, reg_bg = 1;

wintype temp;

}  // namespace program
