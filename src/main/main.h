// MAIN: the program's entry.
#pragma once

namespace program {

extern char title[25];
extern char version[5];

void main();

}  // namespace program
