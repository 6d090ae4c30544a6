// One port access made by the CPU or a handler, as the bus records it for
// tests that look at what a driver did.
#pragma once
#include <cstdint>

namespace pc {

struct IoAccess {
  enum Kind { kIn, kOut };
  Kind kind;
  std::uint16_t port;
  std::uint8_t value;
  bool operator==(const IoAccess&) const = default;
};

}  // namespace pc
