// MODEM: the dial script.
#include "serial/modem.h"

namespace program {

char command[80];

void autodial() {}  // EMPTY: the dial script is not built yet
std::int16_t int_cmd(const char*) { return 0; }  // EMPTY: the dial script is not built yet

}  // namespace program
