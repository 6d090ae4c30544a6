// MENU: the Modem menu's nine items. Each is a fixed 19-character text whose
// value field is written in place from the line settings; choosing an item
// steps its setting.
#include "menu/line_settings_menu.h"

#include <cstdio>
#include <cstring>

#include "serial/modem.h"

namespace program {

namespace {

constexpr int kItemSize = 20;  // 19 characters and the terminator

// The x marks are the value fields, overwritten before the first display.
char comm_port_item[kItemSize] = " Comm Port       x ";
char baud_rate_item[kItemSize] = " Baud Rate   xxxxx ";
char data_bits_item[kItemSize] = " Data Bits       x ";
char parity_item[kItemSize] = " Parity       xxxx ";
char stop_bits_item[kItemSize] = " Stop Bits       x ";
char local_echo_item[kItemSize] = " Local Echo    xxx ";
char xon_xoff_item[kItemSize] = " XON/XOFF      xxx ";
char line_feeds_item[kItemSize] = " Add LineFeeds xxx ";
char tone_pulse_item[kItemSize] = " Tone/Pulse  xxxxx ";

// Parity values of the line control register, as the line settings hold them.
constexpr std::uint16_t kParityNone = 0;
constexpr std::uint16_t kParityOdd = 8;
constexpr std::uint16_t kParityEven = 24;
constexpr std::uint16_t kSevenBits = 2;
constexpr std::uint16_t kEightBits = 3;
constexpr std::uint16_t kOneStop = 0;
constexpr std::uint16_t kTwoStops = 4;

// Writes the formatted value over the field; nothing outside it changes, so
// the item keeps its length whatever the value.
template <typename... Args>
void put_field(char* item, int offset, int width, const char* format, Args... args) {
  char value[kItemSize];
  std::snprintf(value, sizeof value, format, args...);
  const int n = static_cast<int>(std::strlen(value));
  std::memcpy(item + offset, value, static_cast<std::size_t>(n < width ? n : width));
}

const char* on_off(std::uint8_t flag) { return flag ? "ON " : "OFF"; }

}  // namespace

char* modem_menu[9] = {
    comm_port_item,  baud_rate_item, data_bits_item,  parity_item,     stop_bits_item,
    local_echo_item, xon_xoff_item,  line_feeds_item, tone_pulse_item,
};

void put_parms_in_modem_menu() {
  put_field(comm_port_item, 17, 1, "%1d", our_port + 1);
  put_field(baud_rate_item, 13, 5, "%5u",
            static_cast<unsigned>(static_cast<std::uint16_t>(our_speed)));
  put_field(data_bits_item, 17, 1, "%1d", our_bits == kEightBits ? 8 : 7);
  put_field(parity_item, 14, 4, "%4.4s",
            our_parity == kParityEven  ? "EVEN"
            : our_parity == kParityOdd ? "ODD "
                                       : "NONE");
  put_field(stop_bits_item, 17, 1, "%1d", our_stop ? 2 : 1);
  put_field(local_echo_item, 15, 3, "%3.3s", on_off(echo_flag));
  put_field(xon_xoff_item, 15, 3, "%3.3s", on_off(flow_control));
  put_field(line_feeds_item, 15, 3, "%3.3s", on_off(crlf_for_cr));
  put_field(tone_pulse_item, 13, 5, "%5.5s", tone == 1 ? "TONE" : "PULSE");
}

// A setting holding a value outside its cycle is left alone.
void do_setup(std::int16_t r) {
  switch (r) {
    case 1:
      if (our_port >= 0 && our_port <= 3) our_port = our_port == 3 ? 0 : our_port + 1;
      break;
    case 2:
      if (our_speed == 1200) {
        our_speed = 2400;
      } else if (our_speed == 2400) {
        our_speed = 1200;
      }
      break;
    case 3:
      if (our_bits == kSevenBits) {
        our_bits = kEightBits;
      } else if (our_bits == kEightBits) {
        our_bits = kSevenBits;
      }
      break;
    case 4:
      if (our_parity == kParityNone) {
        our_parity = kParityOdd;
      } else if (our_parity == kParityOdd) {
        our_parity = kParityEven;
      } else if (our_parity == kParityEven) {
        our_parity = kParityNone;
      }
      break;
    case 5:
      if (our_stop == kOneStop) {
        our_stop = kTwoStops;
      } else if (our_stop == kTwoStops) {
        our_stop = kOneStop;
      }
      break;
    case 9:
      if (tone <= 1) tone = !tone;
      break;
    default:  // Local Echo, XON/XOFF and Add LineFeeds only show their setting
      break;
  }
}

}  // namespace program
