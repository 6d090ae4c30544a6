// Port decoding for the virtual PC's bus.
#include "pc/io_bus.h"

#include <stdexcept>

namespace pc {

namespace {

// What answers at a port no device decodes.
class FloatingBus final : public IoDevice {
 public:
  std::uint8_t read(std::uint16_t) override { return IoBus::kFloatingBus; }
  void write(std::uint16_t, std::uint8_t) override {}
};

FloatingBus g_floating_bus;

}  // namespace

// range_of_port_ starts zeroed, so every port leads to this entry until map() claims it.
IoBus::IoBus() { ranges_[0] = {0, 0, &g_floating_bus}; }

void IoBus::map(std::uint16_t first_port, std::uint16_t port_count, IoDevice& device) {
  // Widened to unsigned so the end cannot wrap at 16 bits: 0xFFF8 + 8 gives 0x10000, which the
  // range check below refuses.
  const unsigned end = unsigned{first_port} + port_count;
  for (std::size_t i = 1; i <= devices_; ++i) {
    const Range& r = ranges_[i];
    // Half-open ranges: 8 ports at 0x3E8 end at 0x3F0, so a block at 0x3F8 does not clash.
    if (first_port < r.first + r.count && r.first < end) {
      throw std::logic_error("two devices decode the same I/O port");
    }
  }
  if (end > kDecodedPorts) throw std::logic_error("no device decodes ports past 0x3FF");
  if (devices_ == kMaxDevices) throw std::logic_error("the bus has no room for another device");
  // Every check has passed by now, so a throw leaves the bus unchanged; the pre-increment keeps
  // entry 0 for the floating bus.
  ranges_[++devices_] = {first_port, port_count, &device};
  for (unsigned port = first_port; port < end; ++port) {
    range_of_port_[port] = static_cast<std::uint8_t>(devices_);
  }
}

std::uint8_t IoBus::traced_in(std::uint16_t port) {
  const Range& r = range_of(port);
  const std::uint8_t value = r.device->read(static_cast<std::uint16_t>(port - r.first));
  trace_->push_back({IoAccess::kIn, port, value});
  return value;
}

void IoBus::traced_out(std::uint16_t port, std::uint8_t value) {
  // Recorded before the device acts, whereas a read must run first to have a value to record.
  trace_->push_back({IoAccess::kOut, port, value});
  const Range& r = range_of(port);
  r.device->write(static_cast<std::uint16_t>(port - r.first), value);
}

}  // namespace pc
