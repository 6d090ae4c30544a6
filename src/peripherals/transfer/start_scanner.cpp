// The start header's grammar, matched a byte at a time over what is held.
#include "peripherals/transfer/start_scanner.h"

namespace peripherals::transfer {
namespace {

constexpr std::uint8_t kPad = '*';
constexpr std::uint8_t kZdle = 0x18;
constexpr std::uint8_t kHexFormat = 'B';
constexpr std::uint8_t kSenderPrefix[] = {'r', 'z', '\r'};
constexpr std::size_t kLead = 4;        // ** ZDLE B
constexpr std::size_t kHexDigits = 14;  // type, four flags, CRC
constexpr std::uint8_t kZrqinit = 0;
constexpr std::uint8_t kZrinit = 1;

int hex_value(std::uint8_t ch) {
  if (ch >= '0' && ch <= '9') return ch - '0';
  if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
  if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
  return -1;
}

// Bytes of a hex header after its lead, decoded: type, flags and CRC.
bool decode(const std::uint8_t* hex, std::uint8_t (&out)[7]) {
  for (std::size_t i = 0; i < 7; ++i) {
    const int high = hex_value(hex[2 * i]);
    const int low = hex_value(hex[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    out[i] = static_cast<std::uint8_t>(high << 4 | low);
  }
  return true;
}

}  // namespace

std::uint16_t crc16(const std::uint8_t* data, std::size_t size) {
  std::uint16_t crc = 0;
  for (std::size_t i = 0; i < size; ++i) {
    crc ^= static_cast<std::uint16_t>(data[i] << 8);
    for (int bit = 0; bit < 8; ++bit)
      crc = static_cast<std::uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
  }
  return crc;
}

StartScanner::Match StartScanner::match(const std::vector<std::uint8_t>& bytes) {
  std::size_t at = 0;
  // The sender's "rz\r", as far as it goes.
  while (at < bytes.size() && at < sizeof kSenderPrefix && bytes[at] == kSenderPrefix[at]) ++at;
  if (at == bytes.size()) return Match::kPrefix;
  if (at != 0 && at != sizeof kSenderPrefix) return Match::kNo;
  const std::size_t start = at;
  static constexpr std::uint8_t kLeadBytes[kLead] = {kPad, kPad, kZdle, kHexFormat};
  for (std::size_t i = 0; i < kLead && at < bytes.size(); ++i, ++at)
    if (bytes[at] != kLeadBytes[i]) return Match::kNo;
  for (; at < bytes.size(); ++at)
    if (hex_value(bytes[at]) < 0) return Match::kNo;
  const std::size_t length = bytes.size() - start;
  if (length < kLead + kHexDigits) {
    // The type is known after two digits: only the two start types go on.
    if (length >= kLead + 2) {
      const int type = hex_value(bytes[start + kLead]) << 4 | hex_value(bytes[start + kLead + 1]);
      if (type != kZrqinit && type != kZrinit) return Match::kNo;
    }
    return Match::kPrefix;
  }
  std::uint8_t frame[7];
  if (!decode(bytes.data() + start + kLead, frame)) return Match::kNo;
  const std::uint16_t crc = static_cast<std::uint16_t>(frame[5] << 8 | frame[6]);
  return crc16(frame, 5) == crc ? Match::kWhole : Match::kNo;
}

StartScanner::Result StartScanner::feed(const std::uint8_t* data, std::size_t size,
                                        std::vector<std::uint8_t>& screen) {
  Result result;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = data[i];
    if (held_.empty() && byte != kPad && byte != kSenderPrefix[0]) {
      // The common case: a run of bytes that cannot begin a header.
      std::size_t end = i + 1;
      while (end < size && data[end] != kPad && data[end] != kSenderPrefix[0]) ++end;
      screen.insert(screen.end(), data + i, data + end);
      i = end - 1;
      continue;
    }
    held_.push_back(byte);
    for (;;) {
      const Match m = match(held_);
      if (m == Match::kPrefix) break;
      if (m == Match::kWhole) {
        const std::size_t skip = held_.front() == kSenderPrefix[0] ? sizeof kSenderPrefix : 0;
        header_.assign(held_.begin() + static_cast<std::ptrdiff_t>(skip), held_.end());
        held_.clear();
        result.consumed = i + 1;
        result.start =
            header_[kLead + 1] == '0' + kZrqinit ? StartKind::kDownload : StartKind::kUpload;
        return result;
      }
      // Not a header from its first byte on: that byte is text, and the rest
      // may still begin one.
      screen.push_back(held_.front());
      held_.erase(held_.begin());
      if (held_.empty()) break;
    }
  }
  result.consumed = size;
  return result;
}

void StartScanner::release(std::vector<std::uint8_t>& screen) {
  screen.insert(screen.end(), held_.begin(), held_.end());
  held_.clear();
}

}  // namespace peripherals::transfer
