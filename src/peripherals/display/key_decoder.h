// Keys as the terminal reports them (through ncurses) to BIOS key words
// (scan code << 8 | character), with the Esc-then-digit spelling of F1-F10.
// Pure: the caller supplies the time, so tests need no clock.
#pragma once
#include <array>
#include <cstdint>
#include <optional>

namespace peripherals {

struct TerminalKey {
  enum Kind { kCharacter, kKeyCode };
  Kind kind;
  // kCharacter: a Unicode character; kKeyCode: one of ncurses' KEY_ codes.
  std::uint32_t value;
};

// The key word of one key, nullopt for a key the PC keyboard does not have.
std::optional<std::uint16_t> key_word_for(TerminalKey key);

// The words a key completes: none, one, or a held Esc and then the key's own.
struct KeyWords {
  std::array<std::uint16_t, 2> words{};
  int count = 0;
  void add(std::uint16_t word) { words[count++] = word; }
  const std::uint16_t* begin() const { return words.data(); }
  const std::uint16_t* end() const { return words.data() + count; }
};

// Holds an Esc back until the next key or the end of its window: a digit in
// the window turns it into a function key (1-9 F1-F9, 0 F10). An Esc that
// the terminal follows at once with [ or O begins a key sequence that ncurses
// did not know (F10 from a terminal whose terminfo entry names another
// sequence): it is dropped whole, up to its final character, and none of it
// reaches the program. With alt_keys, an Esc that the terminal follows at
// once with d or u is the Alt key with that letter (a terminal's Meta sends
// Esc first): Alt-D and Alt-U, the file transfer keys.
class KeyDecoder {
 public:
  static constexpr std::uint16_t kAltD = 0x2000;
  static constexpr std::uint16_t kAltU = 0x1600;

  // A terminal sends the bytes of one key within sequence_gap_us of each
  // other; a person typing Esc and then [ does not.
  explicit KeyDecoder(std::uint64_t esc_digit_window_us, std::uint64_t sequence_gap_us = 25'000,
                      bool alt_keys = false)
      : window_us_(esc_digit_window_us), sequence_gap_us_(sequence_gap_us), alt_keys_(alt_keys) {}

  KeyWords feed(TerminalKey key, std::uint64_t now_us);
  // While an Esc is held: when its window ends.
  std::optional<std::uint64_t> deadline_us() const;
  // Gives the held Esc as Esc once its window has ended.
  KeyWords expire(std::uint64_t now_us);

 private:
  // Inside an unknown sequence: whether key belongs to it, and the end of
  // it when it is the final character.
  bool swallow(TerminalKey key, std::uint64_t now_us);

  std::uint64_t window_us_;
  std::uint64_t sequence_gap_us_;
  bool alt_keys_;
  std::optional<std::uint64_t> esc_at_us_;
  // While an unknown sequence is being dropped: when its last byte came.
  std::optional<std::uint64_t> sequence_at_us_;
};

}  // namespace peripherals
