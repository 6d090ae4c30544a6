// The 8259 interrupt controller's ports: the request and mask registers, and
// the end-of-interrupt commands.
#include "pc/pic.h"

namespace pc {

std::uint8_t Pic::read(std::uint16_t offset) {
  // The command port reads the request register, as after the BIOS's setup.
  return offset == kMaskOffset ? mask_ : lines_;
}

void Pic::write(std::uint16_t offset, std::uint8_t value) {
  if (offset == kCommandOffset && value == kNonSpecificEoi) [[likely]] {
    // Ends the highest-priority line in service: the lowest bit set.
    in_service_ &= static_cast<std::uint8_t>(in_service_ - 1);
  } else if (offset == kMaskOffset) {
    mask_ = value;
  } else if ((value & 0xF8) == kSpecificEoi) {
    in_service_ &= static_cast<std::uint8_t>(~bit(value & 0x07));
  }
  // Initialisation and other operation commands: the BIOS has already set
  // the controller up, and nothing here reprograms it.
}

}  // namespace pc
