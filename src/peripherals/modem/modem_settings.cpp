// Factory values of the S registers.
#include "peripherals/modem/modem_settings.h"

namespace peripherals::modem {

// Builds the S registers that new settings start from and reset() returns to; those not set here,
// such as S0, are zero, so auto-answer starts off.
std::array<std::uint8_t, kRegisterCount> ModemSettings::factory_registers() {
  std::array<std::uint8_t, kRegisterCount> s{};
  s[kEscapeChar] = '+';
  s[kCarriageReturn] = '\r';
  s[kLineFeed] = '\n';
  s[kBackspace] = '\b';
  s[kDialToneWait] = 2;
  s[kCarrierWait] = 30;
  s[kCommaPause] = 2;
  s[kCarrierDetectTime] = 6;
  s[kCarrierLossTime] = 14;
  s[kToneDuration] = 95;
  s[kGuardTime] = 50;
  s[kDtrDetectTime] = 5;
  return s;
}

}  // namespace peripherals::modem
