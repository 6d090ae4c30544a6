// MODEM: the line settings, modem start-up and hang-up, and the dial script.
#pragma once
#include <cstdint>

namespace program {

extern std::int16_t our_port;
extern std::int16_t our_speed;
extern std::uint16_t our_bits;
extern std::uint16_t our_parity;
extern std::uint16_t our_stop;
extern std::uint8_t echo_flag;
extern std::uint8_t flow_control;
extern std::uint8_t crlf_for_cr;
extern std::uint8_t tone;
extern std::uint16_t com_settings;

std::int16_t initialize_modem();
void hang_up();

// Dial script.
extern char command[80];
void autodial();
std::int16_t int_cmd(const char* command);

}  // namespace program
