// The 8259 programmable interrupt controller as the PC's BIOS leaves it set
// up: eight level request lines, IRQ n on vector base + n, IRQ 0 the highest
// priority, the mask register at the second port and non-specific EOI at the
// first. A plain state machine; the machine decides when the CPU takes a
// request.
#pragma once
#include <bit>
#include <cstdint>
#include <optional>

#include "pc/io_bus.h"

namespace pc {

class Pic final : public IoDevice {
 public:
  static constexpr std::uint16_t kCommandOffset = 0;
  static constexpr std::uint16_t kMaskOffset = 1;
  static constexpr std::uint8_t kNonSpecificEoi = 0x20;
  static constexpr std::uint8_t kSpecificEoi = 0x60;  // | IRQ number
  static constexpr int kLines = 8;

  Pic(std::uint8_t initial_mask, int vector_base)
      : mask_(initial_mask), vector_base_(vector_base) {}

  void set_line(int irq, bool high) {
    if (high) {
      lines_ |= bit(irq);
    } else {
      lines_ &= static_cast<std::uint8_t>(~bit(irq));
    }
  }
  // The request the CPU would take now: the highest-priority line that is
  // high and unmasked, unless a line of equal or higher priority is in service.
  std::optional<int> pending() const {
    // The highest-priority line that is either in service or requesting: a
    // request only if it is not the one in service.
    const unsigned candidates = (lines_ & ~mask_ & 0xFFu) | in_service_;
    if (candidates == 0) return std::nullopt;
    const int irq = std::countr_zero(candidates);
    if (in_service_ & bit(irq)) return std::nullopt;
    return irq;
  }
  // Takes the pending request into service and returns its vector. Only
  // after pending() has returned a line.
  int acknowledge() {
    const int irq = *pending();
    in_service_ |= bit(irq);
    return vector_base_ + irq;
  }

  std::uint8_t read(std::uint16_t offset) override;
  void write(std::uint16_t offset, std::uint8_t value) override;

  std::uint8_t mask() const { return mask_; }
  std::uint8_t in_service() const { return in_service_; }

 private:
  static constexpr std::uint8_t bit(int irq) { return static_cast<std::uint8_t>(1u << irq); }

  std::uint8_t lines_ = 0;
  std::uint8_t mask_;
  std::uint8_t in_service_ = 0;
  int vector_base_;
};

}  // namespace pc
