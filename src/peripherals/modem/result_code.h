// Hayes result codes and how the settings shape them: words or digits (V),
// none at all (Q1), and the X level that decides which codes exist.
#pragma once
#include <cstdint>
#include <string>

#include "peripherals/modem/modem_settings.h"

namespace peripherals::modem {

enum class ResultCode {
  kOk,
  kConnect,  // with the rate from X1 up
  kRing,
  kNoCarrier,
  kError,
  kNoDialtone,
  kBusy,
};

// The bytes the modem sends the terminal for a result; empty with Q1.
// rate_bps is the UART's rate, used by CONNECT.
std::string format_result(ResultCode code, const ModemSettings& settings, std::uint32_t rate_bps);

// Information text (I, &V, S?) framed as the modem sends it: S3 S4 before
// each line, S3 S4 after the last.
std::string format_info(const std::string& lines, const ModemSettings& settings);

}  // namespace peripherals::modem
