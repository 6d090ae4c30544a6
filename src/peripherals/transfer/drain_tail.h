// The host's text at the end of what a cancelled transfer drains: after its
// protocol bytes the host's shell prints its prompt and echoes what reached
// it late, often glued to the last of the data in one read. Data can look
// like text, so a run of text counts only where the host plainly speaks
// again: after a pause in the line (a read that comes after kQuietGapUs of
// quiet), after the host's own cancel sequence (CANs, then backspaces), or
// from a CR, an LF or an ESC [ on. Inside a run, printable bytes, CR, LF, TAB, ESC,
// BEL and BS go on with it; anything else, or a ZDLE and the byte it
// escapes, ends it. What is kept is the last such run, if it lasts to the
// end: a prompt cut off from the data in the same read is lost rather than
// shown with data in front of it.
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
  static constexpr std::uint64_t kQuietGapUs = 30'000;

  // One read from the host; after_quiet: the line was quiet for
  // kQuietGapUs or more before it.
  void feed(const std::uint8_t* data, std::size_t size, bool after_quiet);
  // The run of text seen last, if it is one; the tail starts afresh.
  std::vector<std::uint8_t> take();
  void clear();

 private:
  void feed(std::uint8_t byte);

  std::vector<std::uint8_t> run_;
  bool after_zdle_ = false;
  bool may_start_ = false;  // the host speaks again: any text byte starts a run
  bool esc_pending_ = false;  // an ESC that starts a run if '[' follows
  int cans_ = 0;            // CANs in a row, for the host's cancel sequence
};

}  // namespace peripherals::transfer
