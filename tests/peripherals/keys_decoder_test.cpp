// Terminal keys to BIOS key words, and the Esc-then-digit function keys.
#include <curses.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/keyboard.h"
#include "peripherals/display/key_decoder.h"

namespace peripherals {
namespace {

// The kind field keeps the two helpers apart: the same number can be a typed character or a curses
// key code, and key_word_for has to treat them differently.
TerminalKey character(std::uint32_t ch) { return {TerminalKey::kCharacter, ch}; }
TerminalKey code(int key) { return {TerminalKey::kKeyCode, static_cast<std::uint32_t>(key)}; }

// A key word holds the scan code in its high byte and the character in its low byte. 'a' is 0x1E61
// and 'A' is 0x1E41: the same key 0x1E with another character. Letters beyond ASCII carry scan
// code 0 and their code page 437 byte, so é is 0x0082.
TEST(Keys, TerminalKeysGiveThePcsKeyWords) {
  const struct {
    TerminalKey key;
    std::uint16_t word;
  } cases[] = {
      {code(KEY_F(1)), 0x3B00},      {code(KEY_F(2)), 0x3C00},
      {code(KEY_F(9)), 0x4300},      {code(KEY_F(10)), 0x4400},
      {code(KEY_F(11)), 0x8500},     {code(KEY_F(12)), 0x8600},
      {code(KEY_UP), 0x4800},        {code(KEY_DOWN), 0x5000},
      {code(KEY_LEFT), 0x4B00},      {code(KEY_RIGHT), 0x4D00},
      {code(KEY_HOME), 0x4700},      {code(KEY_END), 0x4F00},
      {code(KEY_PPAGE), 0x4900},     {code(KEY_NPAGE), 0x5100},
      {code(KEY_IC), 0x5200},        {code(KEY_DC), 0x5300},
      {code(KEY_BTAB), 0x0F00},      {code(KEY_ENTER), 0x1C0D},
      {code(KEY_BACKSPACE), 0x0E08}, {character(8), 0x0E08},
      {character(127), 0x0E08},  // ^H or DEL
      {character(13), 0x1C0D},       {character(9), 0x0F09},
      {character(27), 0x011B},       {character('a'), 0x1E61},
      {character('A'), 0x1E41},      {character('1'), 0x0231},
      {character(' '), 0x3920},      {character('/'), 0x352F},
      {character(1), 0x1E01},        {character(3), 0x2E03},
      {character(26), 0x2C1A},       {character(0), 0x0300},
      {character(28), 0x2B1C},  // Ctrl+2, Ctrl+backslash
      {character(U'é'), 0x0082},     {character(U'½'), 0x00AB},
      {character(U'Ü'), 0x009A},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(key_word_for(c.key), c.word)
        << (c.key.kind == TerminalKey::kKeyCode ? "key code " : "character ") << c.key.value;
  }
}

TEST(Keys, KeysThePcDoesNotHaveAreIgnored) {
  // Neither character exists in code page 437, so there is no low byte to give them.
  EXPECT_EQ(key_word_for(character(U'€')), std::nullopt);
  EXPECT_EQ(key_word_for(character(U'中')), std::nullopt);
  EXPECT_EQ(key_word_for(code(KEY_MOUSE)), std::nullopt);
  // KEY_F(30) is a valid curses code, but the function keys with a word end at F12, so the answer
  // is nullopt and not a word computed past the range.
  EXPECT_EQ(key_word_for(code(KEY_F(30))), std::nullopt);
}

// Times are in milliseconds to keep the tables short; the decoder itself counts in microseconds.
struct Step {
  TerminalKey key;
  std::uint64_t at_ms;
};

// Feeds the keys at their times to decoder, then lets any held Esc run out.
std::vector<std::uint16_t> decode(const std::vector<Step>& steps,
                                  KeyDecoder decoder = KeyDecoder(300'000)) {
  // The decoder came in by value, so a call works on its own copy and no held Esc carries over
  // from one case to the next.
  std::vector<std::uint16_t> words;
  std::uint64_t last_us = 0;
  for (const Step& step : steps) {
    last_us = step.at_ms * 1000;
    // One key can give no word, as when an Esc is held, or two, as when 'a' after a held Esc
    // releases both.
    for (std::uint16_t word : decoder.feed(step.key, last_us)) words.push_back(word);
  }
  // Ten seconds past the last key is far beyond the 300 ms window. Without this call "Esc alone"
  // would end with its Esc still held and no word given.
  for (std::uint16_t word : decoder.expire(last_us + 10'000'000)) words.push_back(word);
  return words;
}

// The window excludes its end: a digit 299 ms after Esc makes a function key, one at 300 ms comes
// out as Esc and a plain digit. In "Esc Esc 2" the second Esc releases the first and is then held
// itself, so the 2 still gives F2. A function key uses up its Esc, so the second 1 of "Esc 1 1" is
// just a digit.
TEST(Keys, EscThenADigitSoonAfterIsAFunctionKey) {
  using pc::key::kEsc;
  const struct {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::uint16_t> words;
  } cases[] = {
      {"Esc 1", {{character(27), 0}, {character('1'), 40}}, {pc::key::kF1}},
      {"Esc 9", {{character(27), 0}, {character('9'), 299}}, {pc::key::kF9}},
      {"Esc 0", {{character(27), 0}, {character('0'), 10}}, {pc::key::kF10}},
      {"Esc alone", {{character(27), 0}}, {kEsc}},
      {"Esc, 1 too late", {{character(27), 0}, {character('1'), 300}}, {kEsc, 0x0231}},
      {"Esc a", {{character(27), 0}, {character('a'), 5}}, {kEsc, 0x1E61}},
      {"Esc Up", {{character(27), 0}, {code(KEY_UP), 5}}, {kEsc, pc::key::kUp}},
      {"Esc Esc 2",
       {{character(27), 0}, {character(27), 5}, {character('2'), 10}},
       {kEsc, pc::key::kF2}},
      {"digit alone", {{character('1'), 0}}, {0x0231}},
      {"Esc 1 1",
       {{character(27), 0}, {character('1'), 5}, {character('1'), 10}},
       {pc::key::kF1, 0x0231}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.steps), c.words) << c.what;
}

// Steps of one string's characters, all at the same time.
std::vector<Step> typed_at(const std::string& text, std::uint64_t at_ms) {
  std::vector<Step> steps;
  // The cast keeps a byte of 0x80 or above from being sign-extended into a huge code point where
  // char is signed.
  for (char ch : text) steps.push_back({character(static_cast<unsigned char>(ch)), at_ms});
  return steps;
}

// The times are joined as they stand, so the right-hand steps must not be earlier than the
// left-hand ones.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Timing tells a sequence from typing. A [ that arrives together with Esc starts a sequence and
// gives no words; a [ 100 ms later is a typed key after a real Esc. An open sequence still goes on
// after 10 ms but is given up by 100 ms, when the 2 counts as typed. A key code also ends it and
// is itself delivered.
TEST(Keys, AKeySequenceNcursesDidNotKnowIsDroppedWhole) {
  using pc::key::kEsc;
  const std::uint16_t a = 0x1E61;
  const struct {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::uint16_t> words;
  } cases[] = {
      {"F10 of an xterm, under vt100", typed_at("\x1b[21~", 0), {}},
      {"Ctrl+F1 with parameters", typed_at("\x1b[1;5P", 0), {}},
      {"F10 of a vt100, under xterm", typed_at("\x1bOx", 0), {}},
      {"a sequence, then a letter", typed_at("\x1b[21~a", 0), {a}},
      {"a sequence, then Esc 1",
       typed_at("\x1b[21~", 0) + typed_at("\x1b", 20) + typed_at("1", 60),
       {pc::key::kF1}},
      {"a sequence split in two reads", typed_at("\x1b[2", 0) + typed_at("1~", 10), {}},
      {"Esc, then [ typed", typed_at("\x1b", 0) + typed_at("[", 100), {kEsc, 0x1A5B}},
      {"a sequence cut short, then a digit typed",
       typed_at("\x1b[", 0) + typed_at("2", 100),
       {0x0332}},
      {"a sequence ended by a key code",
       typed_at("\x1b[2", 0) + std::vector<Step>{{code(KEY_UP), 0}},
       {pc::key::kUp}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.steps), c.words) << c.what;
}

TEST(Keys, AltDAndAltUForFileTransfersLeaveEveryOtherEscAsItWas) {
  using pc::key::kEsc;
  auto decode_alt = [](const std::vector<Step>& steps) {
    return decode(steps, KeyDecoder(300'000, 25'000, true));
  };
  // Some literals are split after \x1b because a hex escape takes in every hex digit that follows:
  // "\x1bd" would be read as the single escape 0x1BD. U is no hex digit and is split only to
  // match.
  const struct {
    const char* what;
    std::vector<Step> steps;
    std::vector<std::uint16_t> words;
  } cases[] = {
      {"Alt-D",
       typed_at("\x1b"
                "d",
                0),
       {KeyDecoder::kAltD}},
      {"Alt-U, shifted",
       typed_at("\x1b"
                "U",
                0),
       {KeyDecoder::kAltU}},
      {"Esc, then d typed", typed_at("\x1b", 0) + typed_at("d", 100), {kEsc, 0x2064}},
      {"Esc alone", typed_at("\x1b", 0), {kEsc}},
      {"Esc 1", typed_at("\x1b", 0) + typed_at("1", 40), {pc::key::kF1}},
      {"another Alt letter",
       typed_at("\x1b"
                "a",
                0),
       {kEsc, 0x1E61}},
      {"an unknown sequence", typed_at("\x1b[21~", 0), {}},
  };
  for (const auto& c : cases) EXPECT_EQ(decode_alt(c.steps), c.words) << c.what;
  // Without transfers, Esc d is what it always was.
  EXPECT_EQ(decode(typed_at("\x1b"
                            "d",
                            0)),
            (std::vector<std::uint16_t>{kEsc, 0x2064}));
}

TEST(Keys, HeldEscIsGivenWhenItsWindowEnds) {
  KeyDecoder decoder(300'000);
  // With no Esc held there is no deadline, so a caller has nothing to wait for.
  EXPECT_EQ(decoder.deadline_us(), std::nullopt);
  EXPECT_EQ(decoder.feed(character(27), 1'000).count, 0);
  // The deadline is the Esc's own time plus the window: 1,000 + 300,000.
  EXPECT_EQ(decoder.deadline_us(), 301'000u);
  EXPECT_EQ(decoder.expire(300'999).count, 0);
  // The Esc is due at the deadline itself, not just after it, which agrees with a digit at exactly
  // 300 ms being too late.
  const KeyWords words = decoder.expire(301'000);
  // An ASSERT, because words[0] means something only if a word was given.
  ASSERT_EQ(words.count, 1);
  EXPECT_EQ(words.words[0], pc::key::kEsc);
  EXPECT_EQ(decoder.deadline_us(), std::nullopt);
  EXPECT_EQ(decoder.expire(900'000).count, 0);  // given once
}

}  // namespace
}  // namespace peripherals
