// The I/O port bus: routes each port access to the device that decodes the
// port. A port nobody decodes floats high (reads 0xFF) and ignores writes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pc/io_access.h"

namespace pc {

// A device with a block of consecutive ports; offsets count from its first.
// Accessed by the CPU (or a handler).
class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual std::uint8_t read(std::uint16_t offset) = 0;
  virtual void write(std::uint16_t offset, std::uint8_t value) = 0;
};

class IoBus {
 public:
  static constexpr std::uint8_t kFloatingBus = 0xFF;

  IoBus();

  void map(std::uint16_t first_port, std::uint16_t port_count, IoDevice& device);

  // Inline, and without a frame of its own when no trace is set: an access
  // is a table lookup and a tail call of the device's register function.
  std::uint8_t in(std::uint16_t port) {
    if (trace_) [[unlikely]] {
      return traced_in(port);
    }
    const Range& r = range_of(port);
    return r.device->read(static_cast<std::uint16_t>(port - r.first));
  }
  void out(std::uint16_t port, std::uint8_t value) {
    if (trace_) [[unlikely]] {
      traced_out(port, value);
      return;
    }
    const Range& r = range_of(port);
    r.device->write(static_cast<std::uint16_t>(port - r.first), value);
  }

  // Every access is appended while a trace is set.
  void set_trace(std::vector<IoAccess>* trace) { trace_ = trace; }

 private:
  struct Range {
    std::uint16_t first;
    std::uint16_t count;
    IoDevice* device;
  };
  static constexpr std::uint16_t kDecodedPorts = 0x400;  // the ISA bus's ten address lines
  static constexpr std::size_t kMaxDevices = 15;

  const Range& range_of(std::uint16_t port) const {
    return ranges_[port < kDecodedPorts ? range_of_port_[port] : 0];
  }

  // The same accesses, recorded; out of line, so that the others stay small.
  std::uint8_t traced_in(std::uint16_t port);
  void traced_out(std::uint16_t port, std::uint8_t value);

  // [0] is the floating bus; mapped devices follow in the order they came.
  std::array<Range, kMaxDevices + 1> ranges_{};
  std::size_t devices_ = 0;
  // Each port's place in ranges_ (0: nobody decodes it).
  std::array<std::uint8_t, kDecodedPorts> range_of_port_{};
  std::vector<IoAccess>* trace_ = nullptr;
};

}  // namespace pc
