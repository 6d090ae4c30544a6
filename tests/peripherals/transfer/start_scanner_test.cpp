// The ZMODEM start header in the host's stream: one table of streams, each
// fed whole and split at every boundary, with what reaches the screen byte
// for byte and what is handed to the transfer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peripherals/transfer/start_scanner.h"

namespace peripherals::transfer {
namespace {

// A hex header as lrzsz writes it: type and flags, CRC, CR LF|0x80 XON.
std::string hex_header(int type, unsigned flags = 0) {
  std::uint8_t frame[5] = {static_cast<std::uint8_t>(type), static_cast<std::uint8_t>(flags),
                           static_cast<std::uint8_t>(flags >> 8),
                           static_cast<std::uint8_t>(flags >> 16),
                           static_cast<std::uint8_t>(flags >> 24)};
  const std::uint16_t crc = crc16(frame, 5);
  char hex[32];
  std::snprintf(hex, sizeof hex, "%02x%02x%02x%02x%02x%04x", frame[0], frame[1], frame[2], frame[3],
                frame[4], crc);
  return std::string(
             "**\x18"
             "B") +
         hex;
}
const std::string kTail = "\r\x8a\x11";

struct Outcome {
  std::string screen;  // what the program gets, the held bytes released at the end
  StartKind start = StartKind::kNone;
  std::string header;  // what the transfer gets of the header
  std::string after;   // and of the stream after it
  bool operator==(const Outcome&) const = default;
};

std::string escaped(const std::string& bytes) {
  std::string out;
  for (unsigned char ch : bytes) {
    char hex[8];
    if (ch >= 0x20 && ch < 0x7F && ch != '\\')
      out += static_cast<char>(ch);
    else
      std::snprintf(hex, sizeof hex, "\\x%02x", ch), out += hex;
  }
  return out;
}

void PrintTo(const Outcome& o, std::ostream* os) {
  *os << "screen \"" << escaped(o.screen) << "\", start " << static_cast<int>(o.start)
      << ", header \"" << escaped(o.header) << "\", after \"" << escaped(o.after) << "\"";
}

// Feeds the stream in the pieces cut at the given places; the line goes
// quiet at the end (the held bytes are released).
Outcome outcome(std::string screen) { return Outcome{std::move(screen), StartKind::kNone, {}, {}}; }

Outcome scan(const std::string& stream, const std::vector<std::size_t>& cuts) {
  StartScanner scanner;
  Outcome out;
  std::vector<std::uint8_t> screen;
  std::size_t from = 0;
  std::vector<std::size_t> ends = cuts;
  ends.push_back(stream.size());
  for (std::size_t end : ends) {
    while (from < end) {
      if (out.start != StartKind::kNone) {
        out.after.append(stream, from, end - from);
        from = end;
        break;
      }
      const auto* data = reinterpret_cast<const std::uint8_t*>(stream.data()) + from;
      const StartScanner::Result result = scanner.feed(data, end - from, screen);
      from += result.consumed;
      if (result.start != StartKind::kNone) {
        out.start = result.start;
        out.header.assign(scanner.header().begin(), scanner.header().end());
      }
    }
  }
  scanner.release(screen);
  out.screen.assign(screen.begin(), screen.end());
  return out;
}

struct Case {
  const char* name;
  std::string stream;
  Outcome expected;
};

std::vector<Case> cases() {
  const std::string zrqinit = hex_header(0);
  const std::string zrinit = hex_header(1, 0x23000000);
  std::string bad_crc = zrqinit;
  bad_crc.back() = bad_crc.back() == '0' ? '1' : '0';
  const std::string cans(8, '\x18');
  return {
      {"plain text", "host$ ls\r\nrz.txt  **bold**\r\n",
       outcome("host$ ls\r\nrz.txt  **bold**\r\n")},
      {"the host's sz: ZRQINIT after rz CR",
       "host$ sz f\r\nrz\r" + zrqinit + kTail,
       {"host$ sz f\r\n", StartKind::kDownload, zrqinit, kTail}},
      {"the host's rz: ZRINIT",
       "rz waiting to receive." + zrinit + kTail,
       {"rz waiting to receive.", StartKind::kUpload, zrinit, kTail}},
      {"a run of pads before it", "***" + zrqinit, {"***", StartKind::kDownload, zrqinit, ""}},
      {"bad CRC", "rz\r" + bad_crc + kTail, outcome("rz\r" + bad_crc + kTail)},
      {"another frame type", hex_header(4) + kTail, outcome(hex_header(4) + kTail)},
      {"** then silence", "x**", outcome("x**")},
      {"** then text",
       "**\x18"
       "B00zz and more",
       outcome("**\x18"
               "B00zz and more")},
      {"rz then text", "rz\rrz\n", outcome("rz\rrz\n")},
      {"a header after a CAN run",
       cans + "\b\b\b" + zrqinit + kTail,
       {cans + "\b\b\b", StartKind::kDownload, zrqinit, kTail}},
  };
}

TEST(TransferStartScanner, EveryStreamWholeAndSplitAtEveryBoundary) {
  for (const Case& c : cases()) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(scan(c.stream, {}), c.expected);
    for (std::size_t cut = 1; cut < c.stream.size(); ++cut) {
      SCOPED_TRACE("cut at " + std::to_string(cut));
      EXPECT_EQ(scan(c.stream, {cut}), c.expected);
    }
    // A byte at a time.
    std::vector<std::size_t> every;
    for (std::size_t cut = 1; cut < c.stream.size(); ++cut) every.push_back(cut);
    EXPECT_EQ(scan(c.stream, every), c.expected);
  }
}

TEST(TransferStartScanner, HoldsNoMoreThanAHeader) {
  StartScanner scanner;
  std::vector<std::uint8_t> screen;
  const std::string almost = "rz\r" + hex_header(0).substr(0, 17);
  scanner.feed(reinterpret_cast<const std::uint8_t*>(almost.data()), almost.size(), screen);
  EXPECT_TRUE(screen.empty());
  EXPECT_EQ(scanner.held(), almost.size());
  EXPECT_LE(scanner.held(), StartScanner::kMaxHeld);
}

}  // namespace
}  // namespace peripherals::transfer
