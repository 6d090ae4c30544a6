// The host's text at the end of a drain.
#include "peripherals/transfer/drain_tail.h"

namespace peripherals::transfer {
namespace {

constexpr std::uint8_t kCan = 0x18;  // also ZMODEM's ZDLE
constexpr std::uint8_t kEsc = 0x1B;

bool printable(std::uint8_t byte) { return byte >= 0x20 && byte < 0x7F; }

bool starts_line(std::uint8_t byte) { return byte == kEsc || byte == '\r' || byte == '\n'; }

bool goes_on_text(std::uint8_t byte) {
  return printable(byte) || starts_line(byte) || byte == '\t' || byte == '\a' || byte == '\b';
}

}  // namespace

void DrainTail::feed(const std::uint8_t* data, std::size_t size, bool after_quiet) {
  if (after_quiet && size > 0) {
    run_.clear();
    after_zdle_ = false;
    esc_pending_ = false;
    may_start_ = true;
  }
  for (std::size_t i = 0; i < size; ++i) feed(data[i]);
}

void DrainTail::feed(std::uint8_t byte) {
  const bool escaped = after_zdle_;
  after_zdle_ = byte == kCan;
  if (byte == kCan) {
    ++cans_;
  } else if (byte == '\b' && cans_ >= 2) {
    may_start_ = true;  // the host's cancel sequence: what follows is the host's own
    cans_ = 2;          // the rest of its backspaces
    run_.clear();
    return;
  } else {
    cans_ = 0;
  }
  // An ESC starts a run only with its '[' after it, as a prompt's colours and
  // modes do: an ESC in the data is mostly followed by more data.
  if (esc_pending_) {
    esc_pending_ = false;
    if (byte == '[' && !escaped) {
      run_.push_back(kEsc);
      run_.push_back(byte);
      may_start_ = false;
      return;
    }
  }
  if (run_.empty() && !escaped && byte == kEsc) {
    esc_pending_ = true;
    return;
  }
  const bool starts = run_.empty() && !escaped &&
                      (byte == '\r' || byte == '\n' || (may_start_ && printable(byte)));
  const bool goes_on = !run_.empty() && !escaped && goes_on_text(byte);
  if (!starts && !goes_on) {
    run_.clear();
    if (!goes_on_text(byte) || escaped) may_start_ = false;
    return;
  }
  may_start_ = false;
  // Kept to its last kMaxBytes, half of it dropped at a time.
  if (run_.size() == 2 * kMaxBytes) run_.erase(run_.begin(), run_.begin() + kMaxBytes);
  run_.push_back(byte);
}

std::vector<std::uint8_t> DrainTail::take() {
  std::vector<std::uint8_t> text;
  if (run_.size() >= kMinBytes)
    text.assign(run_.size() > kMaxBytes ? run_.end() - kMaxBytes : run_.begin(), run_.end());
  clear();
  return text;
}

void DrainTail::clear() {
  run_.clear();
  after_zdle_ = false;
  may_start_ = false;
  esc_pending_ = false;
  cans_ = 0;
}

}  // namespace peripherals::transfer
