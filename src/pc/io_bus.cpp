// Port decoding for the virtual PC's bus.
#include "pc/io_bus.h"

#include <stdexcept>

namespace pc {

void IoBus::map(std::uint16_t first_port, std::uint16_t port_count, IoDevice& device) {
  const unsigned end = unsigned{first_port} + port_count;
  for (const Range& r : ranges_) {
    if (first_port < r.first + r.count && r.first < end) {
      throw std::logic_error("two devices decode the same I/O port");
    }
  }
  if (end > kDecodedPorts || ranges_.size() >= 0xFF) {
    throw std::logic_error("no device decodes ports past 0x3FF");
  }
  ranges_.push_back({first_port, port_count, &device});
  for (unsigned port = first_port; port < end; ++port) {
    range_of_port_[port] = static_cast<std::uint8_t>(ranges_.size());
  }
}

const IoBus::Range* IoBus::find(std::uint16_t port) const {
  if (port >= kDecodedPorts) return nullptr;
  const std::uint8_t index = range_of_port_[port];
  return index ? &ranges_[index - 1] : nullptr;
}

std::uint8_t IoBus::in(std::uint16_t port) {
  const Range* r = find(port);
  const std::uint8_t value =
      r ? r->device->read(static_cast<std::uint16_t>(port - r->first)) : kFloatingBus;
  if (trace_) trace_->push_back({IoAccess::kIn, port, value});
  return value;
}

void IoBus::out(std::uint16_t port, std::uint8_t value) {
  if (trace_) trace_->push_back({IoAccess::kOut, port, value});
  if (const Range* r = find(port)) {
    r->device->write(static_cast<std::uint16_t>(port - r->first), value);
  }
}

}  // namespace pc
