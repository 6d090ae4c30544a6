// WINDOW: the scrollback viewer and the store's reset.
#include "screen/window.h"

namespace program {

void reset_redisplay_buffer() {}  // EMPTY: the scrollback store is not built yet
void do_redisplay(int) {}         // EMPTY: the scrollback viewer is not built yet
std::uint16_t show_redisplay_page(std::uint16_t head, std::int16_t, std::int16_t) {
  return head;  // EMPTY: the scrollback viewer is not built yet
}

}  // namespace program
