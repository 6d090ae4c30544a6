// The modem's bounded queue towards the terminal.
#include "peripherals/modem/terminal_queue.h"

#include <algorithm>

namespace peripherals::modem {

// Bytes wait here until the port makes room. append cuts what would pass kMax, keeping the front
// of the new piece: with 32760 bytes waiting, a 20-byte append keeps 8. deliver hands bytes over
// in order and returns false when the port is full.
void TerminalQueue::append(const std::uint8_t* data, std::size_t size) {
  const std::size_t room = kMax - std::min(kMax, this->size());
  bytes_.append(data, std::min(room, size));
}

void TerminalQueue::append(const std::string& text) {
  append(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

bool TerminalQueue::deliver(pc::LinePort& port) {
  while (!empty()) {
    const std::size_t room = port.receive_room();
    if (room == 0) return false;
    const std::size_t size = std::min(room, this->size());
    port.receive(bytes_.front(), size);
    bytes_.drop(size);
  }
  clear();
  return true;
}

void TerminalQueue::clear() { bytes_.clear(); }

}  // namespace peripherals::modem
