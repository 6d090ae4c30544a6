// The PC's text attribute (background * 16 + foreground, blink in bit 7) as
// terminal colours. The PC numbers its colours blue-first (1 blue, 4 red);
// terminals number them red-first, so every colour goes through a table.
#pragma once
#include <cstdint>

namespace peripherals {

struct TerminalStyle {
  short foreground = 7;  // terminal colour number
  short background = 0;
  bool bold = false;     // stands in for the bright half where only 8 exist
  bool reverse = false;  // stands in for a light background without colours
  bool blink = false;
  bool operator==(const TerminalStyle&) const = default;
};

// The terminal's number (0-7) for the PC's colour 0-7.
short terminal_color(int pc_color);

// colors is what the terminal offers (ncurses' COLORS): 16 or more gives the
// bright foregrounds as colours 8-15, 8 gives them as bold, fewer gives
// monochrome with reverse video for light backgrounds. blink says whether bit
// 7 is shown as blinking; bright_backgrounds that it is the bright half of
// the background instead (iCE colours), shown with 16 colours or more.
TerminalStyle style_for(std::uint8_t attribute, int colors, bool blink,
                        bool bright_backgrounds = false);

}  // namespace peripherals
