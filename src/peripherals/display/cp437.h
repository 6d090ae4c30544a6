// Code page 437, the PC's character set, against Unicode and against what a
// terminal without Unicode can show (its line-drawing set, or plain ASCII).
#pragma once
#include <cstdint>
#include <optional>

namespace peripherals::cp437 {

// The glyph the PC shows for code, for all 256 codes: the control codes
// 0x01-0x1F and 0x7F have glyphs of their own, 0x00 is blank.
char32_t to_unicode(std::uint8_t code);

// The code of a typed character outside ASCII, when code page 437 has it.
// ASCII itself is the keyboard's business, so only codes 0x80-0xFF qualify.
std::optional<std::uint8_t> from_unicode(char32_t ch);

// The VT100 line-drawing letter (as in ncurses' acs_map) that stands for code
// on a terminal without Unicode, or 0 when there is none. Double lines fall
// back to single ones.
char line_drawing(std::uint8_t code);

// A printable ASCII stand-in for code: the character itself in 0x20-0x7E,
// the base letter of an accented one, or a near shape.
char ascii(std::uint8_t code);

}  // namespace peripherals::cp437
