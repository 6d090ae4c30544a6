// Finds the ZMODEM header that starts a transfer in the host's byte stream:
// ZRQINIT (the host's sz: a file is on its way) or ZRINIT (the host's rz: it
// wants one), as a whole hex header with its CRC right. The bytes that may
// begin one are held back until they turn out to be one or not, so a header
// never reaches the screen and everything else does, byte for byte, in order.
// The "rz\r" a sender puts before its header (to start a receiver on a shell)
// is held and swallowed with it. Pure: the caller feeds bytes and says when
// the line has gone quiet.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

namespace peripherals::transfer {

enum class StartKind { kNone, kDownload, kUpload };

class StartScanner {
 public:
  // "rz\r" "**" ZDLE 'B', type and four flag bytes and the CRC in hex.
  static constexpr std::size_t kMaxHeld = 3 + 4 + 14;

  struct Result {
    std::size_t consumed = 0;  // input bytes used; a start ends at the last of them
    StartKind start = StartKind::kNone;
  };

  // Appends to screen what is surely not part of a header; stops after a
  // start header, whose bytes header() then gives.
  Result feed(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& screen);
  // The line has been quiet: what is held was no header.
  void release(std::vector<std::uint8_t>& screen);
  std::size_t held() const { return held_.size(); }
  // The start header just found, "rz\r" left out.
  const std::vector<std::uint8_t>& header() const { return header_; }

 private:
  enum class Match { kNo, kPrefix, kWhole };
  static Match match(const std::vector<std::uint8_t>& bytes);

  std::vector<std::uint8_t> held_;
  std::vector<std::uint8_t> header_;
};

// The CRC-16 of ZMODEM's hex headers (XMODEM's: polynomial 0x1021, start 0).
std::uint16_t crc16(const std::uint8_t* data, std::size_t size);

}  // namespace peripherals::transfer
