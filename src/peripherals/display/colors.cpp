// PC colours to terminal colours.
#include "peripherals/display/colors.h"

namespace peripherals {
namespace {

// PC: black, blue, green, cyan, red, magenta, brown, light grey.
// Terminal: black 0, red 1, green 2, yellow 3, blue 4, magenta 5, cyan 6, white 7.
constexpr short kTerminalColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr int kBright = 8;
constexpr std::uint8_t kBlinkBit = 0x80;

}  // namespace

short terminal_color(int pc_color) { return kTerminalColor[pc_color & 7]; }

TerminalStyle style_for(std::uint8_t attribute, int colors, bool blink, bool bright_backgrounds) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  const bool bright = foreground & kBright;
  const bool bit7 = attribute & kBlinkBit;
  TerminalStyle style;
  style.blink = blink && bit7 && !bright_backgrounds;
  if (colors >= 16) {
    style.foreground = static_cast<short>(terminal_color(foreground) + (bright ? kBright : 0));
    style.background =
        static_cast<short>(terminal_color(background) + (bright_backgrounds && bit7 ? kBright : 0));
  } else if (colors >= 8) {
    style.foreground = terminal_color(foreground);
    style.background = terminal_color(background);
    style.bold = bright;
  } else {
    // Without colours only light-on-dark and its reverse can be told apart.
    style.bold = bright;
    style.reverse = background == 7 || (background != 0 && (foreground & 7) == 0);
  }
  return style;
}

}  // namespace peripherals
