// MENU: colour settings and the shared short-lived screen store.
#include "menu/colors.h"

#include "dos/conio.h"

namespace program {

using namespace pc::color;

std::uint8_t msg_fg = kLightGrey, msg_bg = kBlue;
std::uint8_t rev_fg = kWhite, rev_bg = kBlue;
std::uint8_t ttl_fg = kYellow;
std::uint8_t reg_fg = kLightGrey, reg_bg = kBlue;

wintype temp;

}  // namespace program
