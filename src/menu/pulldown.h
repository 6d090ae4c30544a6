// MENU: the pull-down menu engine.
#pragma once
#include <cstdint>

namespace program {

// The result of pulldown is an item number from 1, 0 for Escape, -1 for Right or -2 for Left;
// curr_item holds the zero-based highlight.
extern std::int16_t curr_item;
extern std::int16_t old_item;
extern std::uint8_t key_char;
extern std::uint8_t extended_char;
extern std::uint8_t dont_redraw;
extern std::uint8_t stats_in_progress;

std::int16_t pulldown(std::int16_t x, std::int16_t y, std::int16_t fg, std::int16_t bg,
                      std::int16_t count, std::int16_t start, const char* const* items);
void getkey();

}  // namespace program
