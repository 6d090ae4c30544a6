// PROCESS: writes one host line to the page and the scrollback store.
#pragma once

namespace program {

void process_string(const char* s);

}  // namespace program
