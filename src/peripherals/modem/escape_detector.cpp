// The escape sequence state machine.
#include "peripherals/modem/escape_detector.h"

namespace peripherals::modem {

namespace {
constexpr std::uint8_t kHighestEscapeChar = 127;
constexpr int kEscapeLength = 3;
}  // namespace

void EscapeDetector::reset(std::uint64_t now_us) {
  last_byte_us_ = now_us;
  count_ = 0;
}

std::optional<std::uint64_t> EscapeDetector::feed(std::uint64_t now_us, std::uint8_t byte,
                                                  std::uint8_t escape_char,
                                                  std::uint64_t guard_us) {
  const std::uint64_t gap_us = now_us - last_byte_us_;
  last_byte_us_ = now_us;
  if (escape_char > kHighestEscapeChar || byte != escape_char) {
    count_ = 0;
    return std::nullopt;
  }
  // A guard time of zero leaves only the three characters in a row.
  const bool silence_before = gap_us >= guard_us;
  const bool close_to_last = guard_us == 0 || gap_us < guard_us;
  if (count_ > 0 && count_ < kEscapeLength && close_to_last) {
    ++count_;
  } else {
    // A fourth character spoils the sequence; any escape character after a
    // silence may begin a new one.
    count_ = (count_ < kEscapeLength && silence_before) ? 1 : 0;
  }
  if (count_ == kEscapeLength) return now_us + guard_us;
  return std::nullopt;
}

bool EscapeDetector::expired(std::uint64_t now_us, std::uint64_t guard_us) {
  if (count_ != kEscapeLength || now_us - last_byte_us_ < guard_us) return false;
  count_ = 0;
  return true;
}

}  // namespace peripherals::modem
