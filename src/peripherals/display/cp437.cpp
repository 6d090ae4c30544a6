// Code page 437 tables: the PC's glyph for each code, and the stand-ins for
// terminals that cannot show it.
#include "peripherals/display/cp437.h"

#include <array>
#include <string_view>

namespace peripherals::cp437 {
namespace {

// Translates code page 437 codes by table lookup, in one of three forms. This table is indexed by
// the code itself, and from_unicode() searches its upper half backwards, from glyph to code. The
// line-drawing list covers just some codes and is searched entry by entry, while ascii() has an
// answer for every code, taken from two strings or from the code itself. The tables are constant
// and the functions keep no state, so calls may come in any order.
constexpr std::array<char32_t, 256> kUnicode = {
    // 0x00: the glyphs of the control codes
    U' ',
    U'☺',
    U'☻',
    U'♥',
    U'♦',
    U'♣',
    U'♠',
    U'•',
    U'◘',
    U'○',
    U'◙',
    U'♂',
    U'♀',
    U'♪',
    U'♫',
    U'☼',
    U'►',
    U'◄',
    U'↕',
    U'‼',
    U'¶',
    U'§',
    U'▬',
    U'↨',
    U'↑',
    U'↓',
    U'→',
    U'←',
    U'∟',
    U'↔',
    U'▲',
    U'▼',
    // 0x20: ASCII
    U' ',
    U'!',
    U'"',
    U'#',
    U'$',
    U'%',
    U'&',
    U'\'',
    U'(',
    U')',
    U'*',
    U'+',
    U',',
    U'-',
    U'.',
    U'/',
    U'0',
    U'1',
    U'2',
    U'3',
    U'4',
    U'5',
    U'6',
    U'7',
    U'8',
    U'9',
    U':',
    U';',
    U'<',
    U'=',
    U'>',
    U'?',
    U'@',
    U'A',
    U'B',
    U'C',
    U'D',
    U'E',
    U'F',
    U'G',
    U'H',
    U'I',
    U'J',
    U'K',
    U'L',
    U'M',
    U'N',
    U'O',
    U'P',
    U'Q',
    U'R',
    U'S',
    U'T',
    U'U',
    U'V',
    U'W',
    U'X',
    U'Y',
    U'Z',
    U'[',
    U'\\',
    U']',
    U'^',
    U'_',
    U'`',
    U'a',
    U'b',
    U'c',
    U'd',
    U'e',
    U'f',
    U'g',
    U'h',
    U'i',
    U'j',
    U'k',
    U'l',
    U'm',
    U'n',
    U'o',
    U'p',
    U'q',
    U'r',
    U's',
    U't',
    U'u',
    U'v',
    U'w',
    U'x',
    U'y',
    U'z',
    U'{',
    U'|',
    U'}',
    U'~',
    U'⌂',
    // 0x80: accented letters and currency
    U'Ç',
    U'ü',
    U'é',
    U'â',
    U'ä',
    U'à',
    U'å',
    U'ç',
    U'ê',
    U'ë',
    U'è',
    U'ï',
    U'î',
    U'ì',
    U'Ä',
    U'Å',
    U'É',
    U'æ',
    U'Æ',
    U'ô',
    U'ö',
    U'ò',
    U'û',
    U'ù',
    U'ÿ',
    U'Ö',
    U'Ü',
    U'¢',
    U'£',
    U'¥',
    U'₧',
    U'ƒ',
    U'á',
    U'í',
    U'ó',
    U'ú',
    U'ñ',
    U'Ñ',
    U'ª',
    U'º',
    U'¿',
    U'⌐',
    U'¬',
    U'½',
    U'¼',
    U'¡',
    U'«',
    U'»',
    // 0xB0: shades and box drawing
    U'░',
    U'▒',
    U'▓',
    U'│',
    U'┤',
    U'╡',
    U'╢',
    U'╖',
    U'╕',
    U'╣',
    U'║',
    U'╗',
    U'╝',
    U'╜',
    U'╛',
    U'┐',
    U'└',
    U'┴',
    U'┬',
    U'├',
    U'─',
    U'┼',
    U'╞',
    U'╟',
    U'╚',
    U'╔',
    U'╩',
    U'╦',
    U'╠',
    U'═',
    U'╬',
    U'╧',
    U'╨',
    U'╤',
    U'╥',
    U'╙',
    U'╘',
    U'╒',
    U'╓',
    U'╫',
    U'╪',
    U'┘',
    U'┌',
    U'█',
    U'▄',
    U'▌',
    U'▐',
    U'▀',
    // 0xE0: Greek and mathematics
    U'α',
    U'ß',
    U'Γ',
    U'π',
    U'Σ',
    U'σ',
    U'µ',
    U'τ',
    U'Φ',
    U'Θ',
    U'Ω',
    U'δ',
    U'∞',
    U'φ',
    U'ε',
    U'∩',
    U'≡',
    U'±',
    U'≥',
    U'≤',
    U'⌠',
    U'⌡',
    U'÷',
    U'≈',
    U'°',
    U'∙',
    U'·',
    U'√',
    U'ⁿ',
    U'²',
    U'■',
    U'\u00A0',
};

// ASCII stand-ins for the codes outside 0x20-0x7E, sixteen to a row.
constexpr std::string_view kAsciiLow = " oo****.#o#*****><|!PS_|^v><L-^v";
// Adjacent literals join into one string, so the row is the code's high digit less 8 and the
// column its low digit: 0xC4 is the fifth row, column 4, '-'.
constexpr std::string_view kAsciiHigh =
    "CueaaaaceeeiiiAA"
    "EaAooouuyOUcLYPf"
    "aiounNao?--//!<>"
    "###|++++++|+++++"
    "++++-++++++++=++"
    "+++++++++++#####"
    "aBGpSsutFOOd8fen"
    "=+><()/~o..vn2# ";
// ascii() indexes both strings without a bounds check, so their lengths must match its ranges. A
// character lost from one row would also shift each later code; the check catches that, but not
// two swapped characters.
static_assert(kAsciiLow.size() == 0x20 && kAsciiHigh.size() == 0x80);

struct LineDrawing {
  std::uint8_t code;
  char letter;
};

// Several codes may share a letter, as 0xC4 and 0xCD both give 'q', so the mapping cannot be
// reversed. Order does not matter to the search.
constexpr LineDrawing kLineDrawing[] = {
    {0xB3, 'x'}, {0xBA, 'x'},                            // vertical
    {0xC4, 'q'}, {0xCD, 'q'},                            // horizontal
    {0xDA, 'l'}, {0xC9, 'l'}, {0xD5, 'l'}, {0xD6, 'l'},  // corners
    {0xBF, 'k'}, {0xBB, 'k'}, {0xB8, 'k'}, {0xB7, 'k'}, {0xC0, 'm'}, {0xC8, 'm'},
    {0xD4, 'm'}, {0xD3, 'm'}, {0xD9, 'j'}, {0xBC, 'j'}, {0xBE, 'j'}, {0xBD, 'j'},
    {0xC3, 't'}, {0xCC, 't'}, {0xC6, 't'}, {0xC7, 't'},  // tees
    {0xB4, 'u'}, {0xB9, 'u'}, {0xB5, 'u'}, {0xB6, 'u'}, {0xC2, 'w'}, {0xCB, 'w'},
    {0xD1, 'w'}, {0xD2, 'w'}, {0xC1, 'v'}, {0xCA, 'v'}, {0xCF, 'v'}, {0xD0, 'v'},
    {0xC5, 'n'}, {0xCE, 'n'}, {0xD8, 'n'}, {0xD7, 'n'},  // crossings
    {0xB0, 'a'}, {0xB1, 'a'}, {0xB2, 'a'}, {0xDB, '0'},  // shades, block
    {0x18, '-'}, {0x19, '.'}, {0x1A, '+'}, {0x1B, ','},  // arrows
    {0x04, '`'}, {0x07, '~'}, {0xF9, '~'}, {0xFA, '~'}, {0xF8, 'f'}, {0xF1, 'g'},
    {0xF3, 'y'}, {0xF2, 'z'}, {0xE3, '{'}, {0x9C, '}'},
};

}  // namespace

// A std::uint8_t cannot index past 256 entries. An entry removed from the table would still
// compile, shifting the later glyphs and leaving a zero at the end.
char32_t to_unicode(std::uint8_t code) { return kUnicode[code]; }

std::optional<std::uint8_t> from_unicode(char32_t ch) {
  // The counter is an int because a std::uint8_t would wrap from 0xFF to 0 and the loop would
  // never end.
  for (int code = 0x80; code <= 0xFF; ++code) {
    if (kUnicode[code] == ch) return static_cast<std::uint8_t>(code);
  }
  // Glyphs found only below 0x80 end here too: '§' sits at 0x15, so it gives no code.
  return std::nullopt;
}

char line_drawing(std::uint8_t code) {
  for (const auto& entry : kLineDrawing) {
    if (entry.code == code) return entry.letter;
  }
  // The value 0 is free to mean none, since the block's letter at 0xDB is the character '0', not
  // the value 0.
  return 0;
}

char ascii(std::uint8_t code) {
  if (code < 0x20) return kAsciiLow[code];
  if (code < 0x7F) return static_cast<char>(code);
  // 0x7F lies between the two strings and needs its own case; without it the subtraction below
  // would go negative.
  if (code == 0x7F) return '^';
  // For 0x82 the index is 2, which gives 'e' for 'é'.
  return kAsciiHigh[code - 0x80];
}

}  // namespace peripherals::cp437
