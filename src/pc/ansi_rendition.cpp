// SGR parameters and the attribute byte they give.
#include "pc/ansi_rendition.h"

namespace pc {
namespace {

// ANSI: black, red, green, yellow, blue, magenta, cyan, white.
// PC: black 0, blue 1, green 2, cyan 3, red 4, magenta 5, brown 6, light grey 7.
constexpr std::uint8_t kPcColor[8] = {0, 4, 2, 6, 1, 5, 3, 7};

constexpr std::uint8_t kBright = 0x08;
constexpr std::uint8_t kBlinkBit = 0x80;

}  // namespace

std::uint8_t AnsiRendition::pc_color(int ansi_color) { return kPcColor[ansi_color & 7]; }

int AnsiRendition::extended_color_arguments(const AnsiSequence& sgr, int i) {
  // 38:5:208 carries its arguments inside the parameter.
  if (sgr.sub[i] || i + 1 >= sgr.count) return 0;
  switch (sgr.params[i + 1]) {
    case 5: return 2;
    case 2: return 4;
    default: return 0;
  }
}

void AnsiRendition::select(const AnsiSequence& sgr) {
  if (sgr.count == 0) {  // ESC [ m is ESC [ 0 m
    *this = AnsiRendition{};
    return;
  }
  for (int i = 0; i < sgr.count; ++i) {
    const int p = sgr.params[i];
    if (p == 0) {
      *this = AnsiRendition{};
    } else if (p == 1) {
      bold_ = true;
    } else if (p == 22) {
      bold_ = false;
    } else if (p == 5) {
      blink_ = true;
    } else if (p == 25) {
      blink_ = false;
    } else if (p == 7) {
      reverse_ = true;
    } else if (p == 27) {
      reverse_ = false;
    } else if (p == 8) {
      concealed_ = true;
    } else if (p == 28) {
      concealed_ = false;
    } else if (p >= 30 && p <= 37) {
      foreground_ = pc_color(p - 30);
    } else if (p >= 90 && p <= 97) {
      foreground_ = static_cast<std::uint8_t>(pc_color(p - 90) | kBright);
    } else if (p == 39) {
      foreground_.reset();
    } else if (p >= 40 && p <= 47) {
      background_ = pc_color(p - 40);
    } else if (p >= 100 && p <= 107) {
      // The PC's background has no bright half: bit 7 is blink.
      background_ = pc_color(p - 100);
    } else if (p == 49) {
      background_.reset();
    } else if (p == 38 || p == 48) {
      i += extended_color_arguments(sgr, i);
    }
  }
}

std::uint8_t AnsiRendition::attribute(std::uint8_t own) const {
  std::uint8_t fg = foreground_.value_or(own & 0x0F);
  std::uint8_t bg = background_.value_or((own >> 4) & 0x07);
  if (bold_) fg |= kBright;
  if (reverse_) {
    const std::uint8_t old_fg = fg;
    fg = static_cast<std::uint8_t>(bg | (old_fg & kBright));
    bg = old_fg & 0x07;
  }
  if (concealed_) fg = bg;
  std::uint8_t attr = static_cast<std::uint8_t>(bg << 4 | fg);
  if (blink_ || (own & kBlinkBit)) attr |= kBlinkBit;
  return attr;
}

}  // namespace pc
