// The host's text at the end of a drain.
#include "peripherals/transfer/drain_tail.h"

namespace peripherals::transfer {
namespace {

constexpr std::uint8_t kZdle = 0x18;

bool starts_text(std::uint8_t byte) {
  return (byte >= 0x20 && byte < 0x7F) || byte == '\r' || byte == '\n' || byte == 0x1B;
}

bool goes_on_text(std::uint8_t byte) {
  return starts_text(byte) || byte == '\t' || byte == '\a' || byte == '\b';
}

}  // namespace

void DrainTail::feed(std::uint8_t byte) {
  const bool escaped = after_zdle_;
  after_zdle_ = byte == kZdle;
  if (escaped || !(run_.empty() ? starts_text(byte) : goes_on_text(byte))) {
    run_.clear();
    return;
  }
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
}

}  // namespace peripherals::transfer
