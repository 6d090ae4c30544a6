// The 8259 as the BIOS leaves it: request lines going up and down, the mask
// written, end-of-interrupt and other commands, reads of both ports, and the
// CPU taking whatever is pending. After every step what pending() offers must
// be the highest-priority line that is high and unmasked, with nothing of
// equal or higher priority in service; an acknowledge takes exactly that line
// into service, and an EOI ends the line it names or the highest in service.
//
// Input: operations, each a byte whose value modulo kOperations picks it,
// followed by one argument byte.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "byte_reader.h"
#include "pc/machine.h"
#include "pc/pic.h"

namespace {

using pc::Pic;

void require(bool ok) {
  if (!ok) __builtin_trap();
}

enum Operation : std::uint8_t { kLine, kMask, kCommand, kRead, kAcknowledge, kOperations };

constexpr std::uint8_t bit(int irq) { return static_cast<std::uint8_t>(1u << irq); }
// The lines of priority irq and higher (IRQ 0 is the highest).
constexpr std::uint8_t at_or_above(int irq) { return static_cast<std::uint8_t>(bit(irq + 1) - 1); }

class PicFuzz {
 public:
  void step(fuzz::ByteReader& in) {
    const std::uint8_t op = in.byte() % kOperations;
    const std::uint8_t arg = in.byte();
    switch (op) {
      case kLine: set_line(arg & 7, (arg & 8) != 0); break;
      case kMask:
        pic_.write(Pic::kMaskOffset, arg);
        mask_ = arg;
        break;
      case kCommand: command(arg); break;
      case kRead:
        require(pic_.read(arg & 1) == ((arg & 1) == Pic::kMaskOffset ? mask_ : lines_));
        break;
      case kAcknowledge: acknowledge(); break;
    }
    check();
  }

 private:
  void set_line(int irq, bool high) {
    pic_.set_line(irq, high);
    lines_ = high ? lines_ | bit(irq) : lines_ & static_cast<std::uint8_t>(~bit(irq));
  }

  // Mostly end-of-interrupt commands, now and then anything else.
  void command(std::uint8_t arg) {
    const std::uint8_t value = arg < 0x40 ? Pic::kNonSpecificEoi
                               : arg < 0xC0
                                   ? static_cast<std::uint8_t>(Pic::kSpecificEoi | (arg & 7))
                                   : arg;
    if (value == Pic::kNonSpecificEoi) {
      if (in_service_)
        in_service_ &= static_cast<std::uint8_t>(~bit(std::countr_zero(in_service_)));
    } else if ((value & 0xF8) == Pic::kSpecificEoi) {
      in_service_ &= static_cast<std::uint8_t>(~bit(value & 7));
    }
    pic_.write(Pic::kCommandOffset, value);
  }

  std::optional<int> expected_pending() const {
    const auto requests = static_cast<std::uint8_t>(lines_ & ~mask_);
    if (requests == 0) return std::nullopt;
    const int irq = std::countr_zero(requests);
    if (in_service_ & at_or_above(irq)) return std::nullopt;
    return irq;
  }

  void acknowledge() {
    const std::optional<int> irq = pic_.pending();
    if (!irq) return;
    const int vector = pic_.acknowledge();
    require(vector == pc::Machine::kPicVectorBase + *irq);
    in_service_ |= bit(*irq);
  }

  void check() {
    const std::optional<int> irq = pic_.pending();
    require(irq == expected_pending());
    if (irq) {
      // Spelled out again: never a low or masked line, nor one in service or
      // below one in service.
      require(lines_ & bit(*irq));
      require(!(mask_ & bit(*irq)));
      require(!(in_service_ & at_or_above(*irq)));
      require(!(lines_ & ~mask_ & (bit(*irq) - 1)));
    }
    require(pic_.in_service() == in_service_);
    require(pic_.mask() == mask_);
  }

  Pic pic_{pc::Machine::kPicInitialMask, pc::Machine::kPicVectorBase};
  std::uint8_t lines_ = 0;
  std::uint8_t mask_ = pc::Machine::kPicInitialMask;
  std::uint8_t in_service_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ByteReader in(data, size);
  PicFuzz pic;
  while (!in.done()) pic.step(in);
  return 0;
}
