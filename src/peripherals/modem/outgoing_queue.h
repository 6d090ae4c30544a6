// What the modem has for the far side that the socket has not taken yet: the
// bytes waiting and the chunk being written. Two bounds: while kHighWater
// bytes or more are not yet taken, the modem does not read the far side (a
// host that does not read is not read either, so its telnet negotiation
// cannot pile up our replies); past kMax, bytes are dropped, as a real modem
// whose buffer is full drops what a terminal ignoring CTS goes on sending.
// With reading stopped at kHighWater, only the terminal's own bytes can reach
// kMax: the replies to one read are at most a few times its size.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace peripherals::modem {

class OutgoingQueue {
 public:
  static constexpr std::size_t kHighWater = 4096;
  static constexpr std::size_t kMax = 16384;

  // Keeps what fits under kMax and drops the rest.
  void append(const std::uint8_t* data, std::size_t size);
  // The waiting bytes, for a write; they count until written() is called.
  // Empty while a write is in flight.
  std::string start_write();
  void written();
  void clear();

  bool writing() const { return in_flight_ != 0; }
  std::size_t size() const { return waiting_.size() + in_flight_; }
  // The far side is not read meanwhile.
  bool backed_up() const { return size() >= kHighWater; }

 private:
  std::string waiting_;
  std::size_t in_flight_ = 0;
};

}  // namespace peripherals::modem
