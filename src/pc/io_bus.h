// The I/O port bus: routes each port access to the device that decodes the
// port. A port nobody decodes floats high (reads 0xFF) and ignores writes.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

#include "pc/io_access.h"
#include "pc/pc_lock.h"
#include "pc/thread_annotations.h"

namespace pc {

// A device with a block of consecutive ports; offsets count from its first.
// Accessed with the PC lock held.
class IoDevice {
 public:
  virtual ~IoDevice() = default;
  virtual std::uint8_t read(std::uint16_t offset) REQUIRES(the_pc_lock) = 0;
  virtual void write(std::uint16_t offset, std::uint8_t value) REQUIRES(the_pc_lock) = 0;
};

class IoBus {
 public:
  static constexpr std::uint8_t kFloatingBus = 0xFF;

  void map(std::uint16_t first_port, std::uint16_t port_count, IoDevice& device);
  std::uint8_t in(std::uint16_t port)REQUIRES(the_pc_lock);
  void out(std::uint16_t port, std::uint8_t value) REQUIRES(the_pc_lock);
  // Every access is appended while a trace is set.
  void set_trace(std::vector<IoAccess>* trace) { trace_ = trace; }

 private:
  struct Range {
    std::uint16_t first;
    std::uint16_t count;
    IoDevice* device;
  };
  static constexpr std::uint16_t kDecodedPorts = 0x400;  // the ISA bus's ten address lines
  const Range* find(std::uint16_t port) const;

  std::vector<Range> ranges_;
  // Each port's range, by index + 1 (0: nobody), so an access costs one lookup.
  std::array<std::uint8_t, kDecodedPorts> range_of_port_{};
  std::vector<IoAccess>* trace_ = nullptr;
};

}  // namespace pc
