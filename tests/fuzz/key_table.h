// The keys a fuzz input can press: the program's own (pages, viewer, menu),
// the ones that move through menus and the viewer, and a few that type.
#pragma once
#include <cstdint>
#include <iterator>

#include "pc/keyboard.h"

namespace fuzz {

inline std::uint16_t key_from_byte(std::uint8_t byte) {
  namespace key = pc::key;
  static constexpr std::uint16_t kKeys[] = {
      key::kF1,   key::kF2,    key::kF3,    key::kF4,   key::kF9,        key::kF10,
      key::kEsc,  key::kEnter, key::kUp,    key::kDown, key::kLeft,      key::kRight,
      key::kPgUp, key::kPgDn,  key::kHome,  key::kEnd,  key::kBackspace, key::kTab,
      key::kDel,  key::kIns,   key::kSpace, key::kF5,   key::kF11,       key::kShiftTab};
  constexpr std::size_t kCount = std::size(kKeys);
  // Past the named keys: a typed character.
  if (byte < kCount) return kKeys[byte];
  return key::for_char(static_cast<std::uint8_t>(byte - kCount + 0x20));
}

}  // namespace fuzz
