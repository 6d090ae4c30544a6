// The code page 437 tables: glyphs, typed characters and the stand-ins for
// terminals without Unicode.
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "peripherals/display/cp437.h"

namespace peripherals::cp437 {
namespace {

TEST(Cp437, GlyphsOfControlCodesLettersAndBoxDrawing) {
  const struct {
    std::uint8_t code;
    char32_t glyph;
  } cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x07, U'•'}, {0x08, U'◘'}, {0x0A, U'◙'}, {0x0D, U'♪'},
      {0x1A, U'→'}, {0x1B, U'←'}, {0x1F, U'▼'}, {0x20, U' '}, {0x41, U'A'}, {0x7E, U'~'},
      {0x7F, U'⌂'}, {0x80, U'Ç'}, {0x9E, U'₧'}, {0xB0, U'░'}, {0xB3, U'│'}, {0xBA, U'║'},
      {0xC4, U'─'}, {0xC5, U'┼'}, {0xC9, U'╔'}, {0xD9, U'┘'}, {0xDA, U'┌'}, {0xDB, U'█'},
      {0xE1, U'ß'}, {0xE6, U'µ'}, {0xF9, U'∙'}, {0xFA, U'·'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const auto& c : cases) EXPECT_EQ(to_unicode(c.code), c.glyph) << "code " << int(c.code);
}

TEST(Cp437, EveryCodeButNulHasAGlyphOfItsOwn) {
  // A missing or shifted entry in the table shows up as a zero or a repeat.
  std::set<char32_t> glyphs;
  for (int code = 1; code < 256; ++code) {
    const char32_t glyph = to_unicode(static_cast<std::uint8_t>(code));
    EXPECT_GE(glyph, U' ') << "code " << code;
    glyphs.insert(glyph);
  }
  EXPECT_EQ(glyphs.size(), 255u);
}

TEST(Cp437, TypedCharactersOutsideAsciiFindTheirCode) {
  for (int code = 0x80; code < 256; ++code) {
    EXPECT_EQ(from_unicode(to_unicode(static_cast<std::uint8_t>(code))), code);
  }
  EXPECT_EQ(from_unicode(U'é'), 0x82);
  EXPECT_EQ(from_unicode(U'€'), std::nullopt);  // not in the code page
  EXPECT_EQ(from_unicode(U'A'), std::nullopt);  // ASCII is the keyboard's
  EXPECT_EQ(from_unicode(U'☺'), std::nullopt);  // a control code's glyph
}

TEST(Cp437, LineDrawingStandsInForBoxes) {
  EXPECT_EQ(line_drawing(0xB3), 'x');
  EXPECT_EQ(line_drawing(0xBA), 'x');  // double lines become single ones
  EXPECT_EQ(line_drawing(0xC4), 'q');
  EXPECT_EQ(line_drawing(0xCD), 'q');
  EXPECT_EQ(line_drawing(0xDA), 'l');
  EXPECT_EQ(line_drawing(0xBC), 'j');
  EXPECT_EQ(line_drawing(0xCE), 'n');
  EXPECT_EQ(line_drawing(0xDB), '0');
  EXPECT_EQ(line_drawing('A'), 0);
  EXPECT_EQ(line_drawing(0x82), 0);
}

TEST(Cp437, AsciiStandInIsPrintableForEveryCode) {
  for (int code = 0; code < 256; ++code) {
    EXPECT_TRUE(std::isprint(static_cast<unsigned char>(ascii(static_cast<std::uint8_t>(code)))))
        << "code " << code;
  }
  EXPECT_EQ(ascii('A'), 'A');
  EXPECT_EQ(ascii(0x82), 'e');
  EXPECT_EQ(ascii(0x9A), 'U');
  EXPECT_EQ(ascii(0xB3), '|');
  EXPECT_EQ(ascii(0xC4), '-');
  EXPECT_EQ(ascii(0x00), ' ');
}

}  // namespace
}  // namespace peripherals::cp437
