// MENU: the main menu bar with its five menus.
#pragma once
#include <cstdint>

namespace program {

extern std::int16_t item_recall[5];
extern std::int16_t sx1, sy1, sx2, sy2;
extern std::uint16_t main_attrib;
extern std::uint16_t rev_attrib;

std::int16_t main_menu(std::int16_t menu_id);
void put_main_menu();

}  // namespace program
