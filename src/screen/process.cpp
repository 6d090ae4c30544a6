// PROCESS: writes one host line to the page and the scrollback store.
#include "screen/process.h"

namespace program {

void process_string(const char*) {}  // EMPTY: the scrollback store is not built yet

}  // namespace program
