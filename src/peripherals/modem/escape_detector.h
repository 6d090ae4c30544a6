// Recognises the escape from online data to command mode: a guard time of
// silence, exactly three escape characters (S2), each within the guard time
// (S12) of the one before, and the guard time of silence again. Pure: fed
// with the time of every byte the terminal sends, and asked again when the
// closing guard time has run out.
#pragma once
#include <cstdint>
#include <optional>

namespace peripherals::modem {

class EscapeDetector {
 public:
  // Going online at now_us: the silence before the first escape character
  // counts from here.
  void reset(std::uint64_t now_us);

  // A byte sent at now_us. After the third escape character, returns the time
  // at which the sequence is complete if nothing follows: ask expired() then.
  std::optional<std::uint64_t> feed(std::uint64_t now_us, std::uint8_t byte,
                                    std::uint8_t escape_char, std::uint64_t guard_us);

  // True once, when three escape characters have been followed by the guard
  // time of silence. Ask before feeding a byte too: a late timer must not let
  // that byte spoil a sequence that is already complete.
  bool expired(std::uint64_t now_us, std::uint64_t guard_us);

 private:
  std::uint64_t last_byte_us_ = 0;
  int count_ = 0;  // escape characters of the sequence being seen
};

}  // namespace peripherals::modem
