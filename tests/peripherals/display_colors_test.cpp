// PC attributes to terminal colours: the PC's blue-first order, bright
// foregrounds, the blink bit, and terminals with 8 or no colours.
#include <gtest/gtest.h>

#include "peripherals/display/colors.h"

namespace peripherals {
namespace {

// Terminal colour numbers: red 1, green 2, yellow 3, blue 4, cyan 6.
TEST(DisplayColors, PcColourOrderIsNotTheTerminals) {
  const short expected[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  for (int pc = 0; pc < 8; ++pc) EXPECT_EQ(terminal_color(pc), expected[pc]) << "pc colour " << pc;
  EXPECT_EQ(terminal_color(9), 4);  // the bright half has the same hue
}

TEST(DisplayColors, AttributesOnTerminalsOfEachKind) {
  const struct {
    std::uint8_t attribute;
    int colors;
    bool blink;
    TerminalStyle style;
    bool bright_backgrounds = false;
  } cases[] = {
      {0x07, 256, false, {7, 0, false, false, false}},
      {0x1F, 256, false, {15, 4, false, false, false}},  // white on blue
      {0x4E, 16, false, {11, 1, false, false, false}},   // yellow on red
      {0x1F, 8, false, {7, 4, true, false, false}},      // bright as bold
      {0x08, 8, false, {0, 0, true, false, false}},      // dark grey
      {0xF1, 256, false, {4, 7, false, false, false}},   // blink bit ignored
      {0xF1, 256, true, {4, 7, false, false, true}},
      // iCE colours: bit 7 is the background's bright half, never blink.
      {0xF1, 256, true, {4, 15, false, false, false}, true},
      {0x9E, 16, false, {11, 12, false, false, false}, true},  // yellow on light blue
      {0x71, 256, true, {4, 7, false, false, false}, true},
      {0xF1, 8, true, {4, 7, false, false, false}, true},  // no bright half to show
      {0x70, 0, false, {7, 0, false, true, false}},        // no colours: reverse
      {0x1F, 0, false, {7, 0, true, false, false}},
      {0x07, 0, false, {7, 0, false, false, false}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(style_for(c.attribute, c.colors, c.blink, c.bright_backgrounds), c.style)
        << "attribute " << int(c.attribute) << " on " << c.colors << " colours"
        << (c.bright_backgrounds ? ", iCE" : "");
  }
}

}  // namespace
}  // namespace peripherals
