// MENU: the status bar on row 25.
#pragma once

namespace program {

void status_bar();

}  // namespace program
