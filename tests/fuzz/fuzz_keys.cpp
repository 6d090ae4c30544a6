// Terminal keys (characters and ncurses key codes) into BIOS key words,
// through the Esc-then-digit decoder, with time moving between keys.
//
// Input: records of 6 bytes: kind (low bit: key code), a 32-bit value
// (little-endian), and the milliseconds since the last key (0-255).
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "peripherals/display/key_decoder.h"

namespace {
constexpr std::uint64_t kWindowUs = 50'000;
constexpr std::size_t kRecord = 6;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  peripherals::KeyDecoder decoder(kWindowUs);
  std::uint64_t now_us = 0;
  for (std::size_t at = 0; at + kRecord <= size; at += kRecord) {
    const std::uint32_t value = data[at + 1] | data[at + 2] << 8 | data[at + 3] << 16 |
                                static_cast<std::uint32_t>(data[at + 4]) << 24;
    const peripherals::TerminalKey key{
        (data[at] & 1) ? peripherals::TerminalKey::kKeyCode : peripherals::TerminalKey::kCharacter,
        value};
    now_us += data[at + 5] * 1000u;
    if (auto deadline = decoder.deadline_us(); deadline && *deadline <= now_us) {
      if (decoder.expire(*deadline).count != 1) std::abort();  // the held Esc, as Esc
    }
    const peripherals::KeyWords words = decoder.feed(key, now_us);
    if (words.count < 0 || words.count > 2) std::abort();
    (void)peripherals::key_word_for(key);
  }
  // No key stays held past its window.
  if (auto deadline = decoder.deadline_us()) {
    decoder.expire(*deadline);
    if (decoder.deadline_us()) std::abort();
  }
  return 0;
}
