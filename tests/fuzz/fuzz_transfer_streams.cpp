// The host's stream through the ZMODEM start scanner and lrzsz's standard
// error through the progress parser, both in pieces of any size.
//
// Input: the first byte picks the piece size (1-64); the rest is the stream.
// The scanner loses and invents nothing: the screen and the header found (with
// a sender's "rz\r" before it) are exactly the bytes fed, and it never holds
// more than a header.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "peripherals/transfer/progress_parser.h"
#include "peripherals/transfer/start_scanner.h"

using peripherals::transfer::ProgressParser;
using peripherals::transfer::StartKind;
using peripherals::transfer::StartScanner;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t piece = 1 + data[0] % 64;
  ++data;
  --size;

  StartScanner scanner;
  std::vector<std::uint8_t> seen;  // screen and headers, in order
  std::size_t used = 0;
  for (std::size_t at = 0; at < size;) {
    const std::size_t end = std::min(size, at + piece);
    const StartScanner::Result result = scanner.feed(data + at, end - at, seen);
    if (result.consumed == 0 || result.consumed > end - at) std::abort();
    if (scanner.held() > StartScanner::kMaxHeld) std::abort();
    at += result.consumed;
    used = at;
    if (result.start != StartKind::kNone) {
      const auto& header = scanner.header();
      // The sender's "rz\r" went with the header.
      const std::size_t before = seen.size() + scanner.held();
      if (before + header.size() != at && before + header.size() + 3 != at) std::abort();
      if (before + header.size() + 3 == at) seen.insert(seen.end(), {'r', 'z', '\r'});
      seen.insert(seen.end(), header.begin(), header.end());
    }
  }
  scanner.release(seen);
  if (seen.size() != used || !std::equal(seen.begin(), seen.end(), data)) std::abort();

  ProgressParser parser;
  for (std::size_t at = 0; at < size; at += piece)
    parser.feed(reinterpret_cast<const char*>(data + at), std::min(piece, size - at));
  parser.finish();
  const auto& progress = parser.progress();
  if (progress.files_begun < 0 ||
      progress.outcomes.size() > static_cast<std::size_t>(progress.files_begun))
    std::abort();
  return 0;
}
