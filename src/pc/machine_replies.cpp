// The console's answers to the host's queries. They go straight onto the
// line, as a terminal's own answer would, and never through the program's
// rings: the program sees neither the query's reply nor its keyboard touched.
#include <mutex>

#include "pc/machine_impl.h"

namespace pc {

void Machine::Impl::reply_on_open_port(const std::uint8_t* data, std::size_t size) {
  std::lock_guard lock(pc_lock);
  for (auto& slot : uarts) {
    // The program's driver is installed on the first port it listens to;
    // with no port open there is no host to answer.
    if (!slot->uart().receives_by_interrupt()) continue;
    for (std::size_t i = 0; i < size; ++i) slot->line().transmit(data[i]);
    return;
  }
}

}  // namespace pc
