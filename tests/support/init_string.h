// The modem initialisation string the program sends at start-up: the command
// the modem reads, and the string on the wire with its carriage return.
#pragma once
#include <string>

namespace support {

inline const std::string kInitCommand = "ate0 s7=70 s11=55 v1 x1 s0=0";
inline const std::string kInitString = kInitCommand + "\r";

}  // namespace support
