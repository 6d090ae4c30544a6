// MODEM: the line settings, the modem start-up and the hang-up.
#include "serial/modem.h"

#include "dos/dos.h"
#include "main/state.h"
#include "menu/message_box.h"
#include "serial/async.h"

namespace program {

// Built-in defaults at every start: designation 1 (0x2F8), 2400 baud, 8N1.
std::int16_t our_port = 1;
std::int16_t our_speed = 2400;
std::uint16_t our_bits = 3;
std::uint16_t our_parity = 0;
std::uint16_t our_stop = 0;
std::uint8_t echo_flag = 0;
std::uint8_t flow_control = 0;
std::uint8_t crlf_for_cr = 0;
std::uint8_t tone = 1;
std::uint16_t com_settings = 0;

namespace {

// Echo off, 70 s carrier wait, 55 ms tones, word results, result set 1,
// auto-answer off.
constexpr char kInitString[] = "ate0 s7=70 s11=55 v1 x1 s0=0\r";
constexpr unsigned kGuardTimeMs = 2000;

}  // namespace

std::int16_t initialize_modem() {
  com_settings = our_bits | our_stop | our_parity;
  if (AsyncInit(our_port) == 0) {
    warn(20, 15, "Error initalizing Port");
    initialized = 0;
    return 0;
  }
  AsyncSet(our_speed, com_settings);
  AsyncHand(3);  // DTR and RTS
  initialized = 1;
  send_string(kInitString);
  return initialized;
}

void hang_up() {
  pc::delay(kGuardTimeMs);
  send_string("+++");
  pc::delay(kGuardTimeMs);
  send_string("ath\r");
}

}  // namespace program
