// Terminal keys to BIOS key words.
#include "peripherals/display/key_decoder.h"

#include <curses.h>

#include "pc/keyboard.h"
#include "peripherals/display/cp437.h"

namespace peripherals {
namespace {

// Turns one terminal key at a time into the key words it completes, by table for ncurses key codes
// and by character otherwise. The decoder carries two timestamps between calls: one for an Esc
// held back, one for an unknown sequence being dropped. Each key first passes the timeouts, then
// the sequence being dropped, then the held Esc, and only then is looked up for itself. Times must
// not run backwards, because the gaps are unsigned differences.
constexpr std::uint32_t kEscape = 27;
constexpr std::uint32_t kDelete = 127;

struct KeyCodeWord {
  int code;
  std::uint16_t word;
};

constexpr KeyCodeWord kKeyCodes[] = {
    {KEY_F(1), pc::key::kF1},
    {KEY_F(2), pc::key::kF2},
    {KEY_F(3), pc::key::kF3},
    {KEY_F(4), pc::key::kF4},
    {KEY_F(5), pc::key::kF5},
    {KEY_F(6), pc::key::kF6},
    {KEY_F(7), pc::key::kF7},
    {KEY_F(8), pc::key::kF8},
    {KEY_F(9), pc::key::kF9},
    {KEY_F(10), pc::key::kF10},
    {KEY_F(11), pc::key::kF11},
    {KEY_F(12), pc::key::kF12},
    {KEY_UP, pc::key::kUp},
    {KEY_DOWN, pc::key::kDown},
    {KEY_LEFT, pc::key::kLeft},
    {KEY_RIGHT, pc::key::kRight},
    {KEY_HOME, pc::key::kHome},
    {KEY_END, pc::key::kEnd},
    {KEY_PPAGE, pc::key::kPgUp},
    {KEY_NPAGE, pc::key::kPgDn},
    {KEY_IC, pc::key::kIns},
    {KEY_DC, pc::key::kDel},
    {KEY_BACKSPACE, pc::key::kBackspace},
    {KEY_ENTER, pc::key::kEnter},
    {KEY_BTAB, pc::key::kShiftTab},
    // The keypad's corners, where a terminal reports them apart.
    {KEY_A1, pc::key::kHome},
    {KEY_A3, pc::key::kPgUp},
    {KEY_C1, pc::key::kEnd},
    {KEY_C3, pc::key::kPgDn},
};

std::optional<std::uint16_t> word_for_character(std::uint32_t ch) {
  if (ch == kDelete) return pc::key::kBackspace;  // terminals send DEL or ^H for it
  if (ch < 0x80) return pc::key::for_char(static_cast<std::uint8_t>(ch));
  // Beyond ASCII the word has scan code 0 and the code page 437 byte; a character without such a
  // byte gives no word.
  if (auto code = cp437::from_unicode(ch)) return pc::key::word(0, *code);
  return std::nullopt;
}

}  // namespace

std::optional<std::uint16_t> key_word_for(TerminalKey key) {
  if (key.kind == TerminalKey::kCharacter) return word_for_character(key.value);
  for (const auto& entry : kKeyCodes) {
    if (static_cast<std::uint32_t>(entry.code) == key.value) return entry.word;
  }
  return std::nullopt;
}

// After Esc [ the keys 2, 1 and ~ are all dropped: the digits keep the sequence open, and ~ (0x7E)
// closes it. A control character or key code closes it too but returns false, so feed still
// handles that key.
bool KeyDecoder::swallow(TerminalKey key, std::uint64_t now_us) {
  if (!sequence_at_us_) return false;
  // The grammar of a control sequence: parameter bytes 0x30-0x3F, then
  // intermediate bytes 0x20-0x2F, then one final byte 0x40-0x7E.
  const bool character = key.kind == TerminalKey::kCharacter;
  if (character && key.value >= 0x20 && key.value <= 0x3F) {
    sequence_at_us_ = now_us;
    return true;
  }
  sequence_at_us_.reset();
  return character && key.value >= 0x40 && key.value <= 0x7E;
}

KeyWords KeyDecoder::feed(TerminalKey key, std::uint64_t now_us) {
  // Must come first: an Esc whose window is over goes out before this key and cannot combine with
  // it. It also clears the held Esc, so at most one Esc and one further word fill the two slots.
  KeyWords out = expire(now_us);
  if (swallow(key, now_us)) return out;
  const bool character = key.kind == TerminalKey::kCharacter;
  if (esc_at_us_) {
    const std::uint64_t esc_at_us = *esc_at_us_;
    esc_at_us_.reset();
    if (character && (key.value == '[' || key.value == 'O') &&
        now_us - esc_at_us <= sequence_gap_us_) {
      sequence_at_us_ = now_us;
      return out;
    }
    if (alt_keys_ && character && now_us - esc_at_us <= sequence_gap_us_ &&
        (key.value == 'd' || key.value == 'D' || key.value == 'u' || key.value == 'U')) {
      out.add(key.value == 'd' || key.value == 'D' ? kAltD : kAltU);
      return out;
    }
    if (character && key.value >= '0' && key.value <= '9') {
      const int number = key.value == '0' ? 10 : static_cast<int>(key.value - '0');
      // Counts on consecutive scan codes from F1: '3' adds 0x0200, and '0', taken as 10, adds
      // 0x0900.
      out.add(static_cast<std::uint16_t>(pc::key::kF1 + ((number - 1) << 8)));
      return out;
    }
    out.add(pc::key::kEsc);
  }
  // A second Esc releases the first and is then held itself.
  if (character && key.value == kEscape) {
    esc_at_us_ = now_us;
    return out;
  }
  if (auto word = key_word_for(key)) out.add(*word);
  return out;
}

std::optional<std::uint64_t> KeyDecoder::deadline_us() const {
  if (!esc_at_us_) return std::nullopt;
  return *esc_at_us_ + window_us_;
}

KeyWords KeyDecoder::expire(std::uint64_t now_us) {
  KeyWords out;
  // A sequence cut short ends with the pause: what follows is typed anew.
  if (sequence_at_us_ && now_us - *sequence_at_us_ > sequence_gap_us_) sequence_at_us_.reset();
  // Inclusive, so a caller that wakes exactly at deadline_us() gets the Esc.
  if (esc_at_us_ && now_us >= *esc_at_us_ + window_us_) {
    esc_at_us_.reset();
    out.add(pc::key::kEsc);
  }
  return out;
}

}  // namespace peripherals
