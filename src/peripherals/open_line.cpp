// Opening the line a machine option names; listing serial devices.
#include "peripherals/open_line.h"

#include <libserialport.h>

#include <stdexcept>

#include "peripherals/line_error.h"
#include "peripherals/lines/pty_line.h"
#include "peripherals/lines/serial_device_line.h"
#include "peripherals/lines/tcp_line.h"

namespace peripherals {

// Turns a parsed LineSpec into the line object that serves it, and lists serial devices through
// libserialport. Kinds that name nothing to open fall out of the switch and give nullptr, so a
// caller must test the result.
std::unique_ptr<pc::Line> open_line(const LineSpec& spec, const modem::ModemOptions& modem,
                                    bool paced) {
  const SocketBuffers buffer = paced ? SocketBuffers::kSmallest : SocketBuffers::kKernelDefault;
  switch (spec.kind) {
    case LineSpec::Kind::kDevice: return std::make_unique<SerialDeviceLine>(spec.path);
    case LineSpec::Kind::kTcp: return std::make_unique<TcpLine>(spec.host, spec.tcp_port, buffer);
    case LineSpec::Kind::kPty: return std::make_unique<PtyLine>(spec.path);
    // A std::runtime_error from building the modem is rethrown as LineError with the same text,
    // the type the header promises.
    case LineSpec::Kind::kModem: try { return modem::make_modem_line(modem, buffer);
      } catch (const std::runtime_error& error) {
        throw LineError(error.what());
      }
    case LineSpec::Kind::kNone: break;
  }
  return nullptr;
}

std::vector<std::string> list_serial_devices() {
  std::vector<std::string> devices;
  sp_port** ports = nullptr;
  // A failed listing returns an empty vector, the same as a system with no devices.
  if (sp_list_ports(&ports) != SP_OK) return devices;
  for (sp_port** port = ports; *port; ++port) {
    std::string line = sp_get_port_name(*port);
    // The description may be null, and then the path stands alone.
    if (const char* description = sp_get_port_description(*port)) {
      line += "  ";
      line += description;
    }
    devices.push_back(line);
  }
  sp_free_port_list(ports);
  return devices;
}

}  // namespace peripherals
