// The modem's bounded queue towards the far side.
#include "peripherals/modem/outgoing_queue.h"

#include <algorithm>

namespace peripherals::modem {

// Gathers bytes in waiting_ and hands them out as one chunk per write, which counts towards the
// size until written().
void OutgoingQueue::append(const std::uint8_t* data, std::size_t size) {
  // With 16,000 bytes not yet taken, 384 more fit.
  const std::size_t room = kMax - std::min(kMax, this->size());
  waiting_.append(reinterpret_cast<const char*>(data), std::min(room, size));
}

std::string OutgoingQueue::start_write() {
  if (writing()) return {};
  std::string chunk;
  chunk.swap(waiting_);
  in_flight_ = chunk.size();
  return chunk;
}

void OutgoingQueue::written() { in_flight_ = 0; }

void OutgoingQueue::clear() {
  waiting_.clear();
  in_flight_ = 0;
}

}  // namespace peripherals::modem
