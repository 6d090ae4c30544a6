// The 8259 interrupt controller's request, mask and in-service logic.
#include "pc/pic.h"

#include <bit>

namespace pc {

namespace {
constexpr std::uint8_t bit(int irq) { return static_cast<std::uint8_t>(1u << irq); }
}  // namespace

void Pic::set_line(int irq, bool high) {
  if (high) {
    lines_ |= bit(irq);
  } else {
    lines_ &= static_cast<std::uint8_t>(~bit(irq));
  }
}

std::optional<int> Pic::pending() const {
  // The highest-priority line that is either in service or requesting: a
  // request only if it is not the one in service.
  const unsigned requests = lines_ & ~mask_ & 0xFFu;
  const unsigned candidates = requests | in_service_;
  if (candidates == 0) return std::nullopt;
  const int irq = std::countr_zero(candidates);
  if (in_service_ & bit(irq)) return std::nullopt;
  return irq;
}

int Pic::acknowledge() {
  const int irq = *pending();
  in_service_ |= bit(irq);
  return vector_base_ + irq;
}

std::uint8_t Pic::read(std::uint16_t offset) {
  // The command port reads the request register, as after the BIOS's setup.
  return offset == kMaskOffset ? mask_ : lines_;
}

void Pic::write(std::uint16_t offset, std::uint8_t value) {
  if (offset == kMaskOffset) {
    mask_ = value;
  } else if (value == kNonSpecificEoi) {
    end_of_interrupt(std::nullopt);
  } else if ((value & 0xF8) == kSpecificEoi) {
    end_of_interrupt(value & 0x07);
  }
  // Initialisation and other operation commands: the BIOS has already set
  // the controller up, and nothing here reprograms it.
}

void Pic::end_of_interrupt(std::optional<int> irq) {
  // Non-specific: the highest-priority line in service.
  if (!irq && in_service_) irq = std::countr_zero(unsigned{in_service_});
  if (irq) in_service_ &= static_cast<std::uint8_t>(~bit(*irq));
}

}  // namespace pc
