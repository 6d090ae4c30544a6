// The lost-bytes lines for standard error.
#include "peripherals/lost_bytes_report.h"

#include "pc/machine.h"

namespace peripherals {

// Asks the machine for each port's count of lost bytes and builds one sentence per port with a
// count above zero, in the order of ports, choosing singular or plural wording by the count.
std::string lost_bytes_report(const pc::Machine& machine, const std::vector<PortWiring>& ports) {
  std::string report;
  for (const PortWiring& port : ports) {
    const std::uint64_t lost = machine.lost_bytes(port.base_port);
    if (lost == 0) continue;
    report += "dialterm: " + std::to_string(lost) + (lost == 1 ? " byte" : " bytes") +
              " received on " + port.name + (lost == 1 ? " was" : " were") +
              " lost: the receive buffer was full\n";
  }
  return report;
}

}  // namespace peripherals
