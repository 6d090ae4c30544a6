// What the modem has for the terminal that the UART's backlog has not taken
// yet: its echo, result codes and listings, the far side's text held in
// command mode and handed over on ATO, and what a caller sent before ATA. It
// goes into the backlog no faster than the backlog has room for, like the
// host's bytes, so the UART's bound holds for the modem's own output too.
//
// Two bounds. While kBusy bytes or more wait, the modem takes no command
// bytes from the terminal (they are dropped, as a modem busy answering
// drops what a terminal that ignores CTS goes on typing), so one command
// line's answer is all that can come on top: at most 126 listings of &V in a
// 255-character line, about 19 KiB. Past kMax, what the modem has to say is
// dropped (only RING, every six seconds to a terminal that reads nothing,
// could get there).
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "pc/byte_queue.h"
#include "pc/line.h"

namespace peripherals::modem {

class TerminalQueue {
 public:
  static constexpr std::size_t kBusy = 4096;
  static constexpr std::size_t kMax = 32768;

  // Keeps what fits under kMax and drops the rest.
  void append(const std::uint8_t* data, std::size_t size);
  void append(const std::string& text);
  // Hands the port as much as it has room for; true once nothing waits.
  bool deliver(pc::LinePort& port);
  void clear();

  std::size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  bool busy() const { return size() >= kBusy; }
  // What the queue keeps in memory, taken bytes not yet let go included:
  // less than twice kMax.
  std::size_t stored() const { return bytes_.stored(); }

 private:
  pc::ByteQueue bytes_;
};

}  // namespace peripherals::modem
