// MENU: the dialing commands.
#include "menu/dialing.h"

namespace program {

char dial_string[40];

void do_dial(std::int16_t) {}  // EMPTY: the dialing commands are not built yet

}  // namespace program
