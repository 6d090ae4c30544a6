// CLIENT: the main loop.
#pragma once

namespace program {

void do_client();

}  // namespace program
