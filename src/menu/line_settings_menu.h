// MENU: the Modem menu's items, filled from and stepping the line settings.
#pragma once
#include <cstdint>

namespace program {

extern char* modem_menu[9];

void put_parms_in_modem_menu();
void do_setup(std::int16_t r);

}  // namespace program
