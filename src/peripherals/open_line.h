// The line a machine option names, opened at power-on before the screen is
// taken, and the serial devices there are to choose from.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "pc/line.h"
#include "peripherals/options.h"

namespace peripherals {

// nullptr for none; throws LineError when the line cannot be opened. Paced
// lines keep their sockets' buffers small (socket_buffers.h).
std::unique_ptr<pc::Line> open_line(const LineSpec& spec, const modem::ModemOptions& modem,
                                    bool paced);

// "path  description" for each serial device the system knows of.
std::vector<std::string> list_serial_devices();

}  // namespace peripherals
