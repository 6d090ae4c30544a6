// The modem's bounded queue towards the terminal.
#include "peripherals/modem/terminal_queue.h"

#include <algorithm>

namespace peripherals::modem {

void TerminalQueue::append(const std::uint8_t* data, std::size_t size) {
  const std::size_t room = kMax - std::min(kMax, this->size());
  bytes_.append(reinterpret_cast<const char*>(data), std::min(room, size));
}

void TerminalQueue::append(const std::string& text) {
  append(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

bool TerminalQueue::deliver(pc::LinePort& port) {
  while (!empty()) {
    const std::size_t room = port.receive_room();
    if (room == 0) {
      // What was taken goes once it is as much as what waits, so the string
      // holds less than twice kMax however long the queue stays non-empty.
      if (taken_ >= size()) {
        bytes_.erase(0, taken_);
        taken_ = 0;
      }
      return false;
    }
    const std::size_t size = std::min(room, this->size());
    port.receive(reinterpret_cast<const std::uint8_t*>(bytes_.data() + taken_), size);
    taken_ += size;
  }
  clear();
  return true;
}

void TerminalQueue::clear() {
  bytes_.clear();
  taken_ = 0;
}

}  // namespace peripherals::modem
