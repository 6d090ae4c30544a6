// Whether ncurses knows a terminal type, asked before it takes the terminal:
// a failed newterm() leaves memory behind and the terminal half set up.
#pragma once
#include <optional>
#include <string>

namespace peripherals {

// Why term cannot be used on fd, or nullopt when it can.
std::optional<std::string> terminal_type_problem(const std::string& term, int fd);

}  // namespace peripherals
