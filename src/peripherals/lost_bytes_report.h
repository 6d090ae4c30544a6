// What the program lost of the bytes its lines brought: the PC counts each
// byte that found the program's receive buffer full, and the process says so
// on standard error once the terminal is back.
#pragma once
#include <string>
#include <vector>

#include "peripherals/options.h"

namespace pc {
class Machine;
}

namespace peripherals {

// One line per wired port that lost any, each ending in a newline, named as
// its option names it ("dialterm: 1234 bytes received on COM2 were lost: the
// receive buffer was full"); empty when nothing was lost.
std::string lost_bytes_report(const pc::Machine& machine, const std::vector<PortWiring>& ports);

}  // namespace peripherals
