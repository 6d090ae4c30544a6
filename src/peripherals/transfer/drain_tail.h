// The host's text at the end of what a cancelled transfer drains: after its
// protocol bytes, the host's shell echoes what reached it late and prints its
// prompt, glued to the last of the data. What this keeps is the last run of
// terminal text (printable bytes, CR, LF, TAB, ESC, BEL, BS), never the byte
// that follows a ZDLE (part of an escaped data byte), and never starting on a
// TAB, BEL or BS (a data byte more often than the start of a line).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace peripherals::transfer {

class DrainTail {
 public:
  // The run kept is the last kMaxBytes of it; shorter than kMinBytes it is
  // taken for data that happened to look like text.
  static constexpr std::size_t kMaxBytes = 256;
  static constexpr std::size_t kMinBytes = 3;

  void feed(std::uint8_t byte);
  // The run of text seen last, if it is one; the tail starts afresh.
  std::vector<std::uint8_t> take();
  void clear();

 private:
  std::vector<std::uint8_t> run_;
  bool after_zdle_ = false;
};

}  // namespace peripherals::transfer
