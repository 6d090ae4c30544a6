// WINDOW: screen stores, the active window, level pages, the tab stop and the
// scrollback viewer.
#pragma once
#include <cstdint>

namespace program {

struct wintype {
  std::uint8_t buf[4000];
  std::int16_t curx;
  std::int16_t cury;
  std::int16_t initialized;
};

extern wintype win[5];
extern std::int8_t level;
extern std::int16_t xmin, xmax, ymin, ymax;
extern std::uint16_t lines;

void save_screen(std::uint16_t left, std::uint16_t top, std::uint16_t right, std::uint16_t bottom,
                 wintype& w);
void restore_screen(std::uint16_t left, std::uint16_t top, std::uint16_t right,
                    std::uint16_t bottom, wintype& w);
void save_cursor(int level);
void restore_cursor(int level);
void set_active_window(int level);
void switch_level(int newlevel);
void do_tab();

// Scrollback viewer.
void reset_redisplay_buffer();
void do_redisplay(int level);
std::uint16_t show_redisplay_page(std::uint16_t head, std::int16_t inc, std::int16_t size);

}  // namespace program
