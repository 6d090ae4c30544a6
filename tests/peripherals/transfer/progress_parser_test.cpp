// lrzsz's standard error, captured from real -vv runs (fixtures/), read by the
// progress parser whole and in pieces of every size that matters.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "peripherals/transfer/progress_parser.h"

namespace peripherals::transfer {
namespace {

using Kind = FileOutcome::Kind;

// The path is built from where this source file was at compile time, so the fixtures must still be
// there when the test runs. Binary mode keeps each carriage return as captured. A file that cannot
// be opened gives an empty string, which the caller has to check.
std::string fixture(const std::string& name) {
  std::ifstream file(std::filesystem::path(__FILE__).parent_path() / "fixtures" / name,
                     std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

// `piece` must not be zero, or the loop would never advance. The last piece is cut to what is
// left: 10 bytes in pieces of 7 go in as 7 and 3.
Progress parse(const std::string& text, std::size_t piece) {
  ProgressParser parser;
  for (std::size_t at = 0; at < text.size(); at += piece)
    parser.feed(text.data() + at, std::min(piece, text.size() - at));
  parser.finish();
  return parser.progress();
}

struct Case {
  const char* fixture;
  // One entry per file, in the order of the run, each with its kind, name and byte count. A
  // cancelled file keeps the count it had reached.
  std::vector<FileOutcome> outcomes;
  bool complete;
  bool cancelled;
  int retries;
};

// In these runs a skipped file still leaves the run complete, while a refused one ends it as
// cancelled. Retries are separate from the result: `retries.err` has 8 and still finishes. The
// 200064 bytes of the XMODEM run are 1563 blocks of 128, as that protocol sends whole blocks and
// no file length.
const Case kCases[] = {
    {"download.err",
     {{Kind::kDone, "f1.bin", 200000}, {Kind::kDone, "small.txt", 6}},
     true,
     false,
     0},
    {"upload.err",
     {{Kind::kDone, "f1.bin", 200000}, {Kind::kDone, "small.txt", 6}},
     true,
     false,
     0},
    {"skipped.err", {{Kind::kSkipped, "small.txt", 0}}, true, false, 0},
    {"refused.err", {{Kind::kRefused, "../x.txt", 0}}, false, true, 0},
    {"cancelled.err", {{Kind::kCancelled, "big.bin", 41214976}}, false, true, 0},
    {"upload_cancelled.err", {{Kind::kCancelled, "big.bin", 47546368}}, false, true, 0},
    {"sender_cancelled.err", {{Kind::kCancelled, "big.bin", 47546368}}, false, true, 1},
    {"retries.err", {{Kind::kDone, "f1.bin", 200000}}, true, false, 8},
    {"ymodem_download.err",
     {{Kind::kDone, "small.txt", 6}, {Kind::kDone, "f1.bin", 200000}},
     true,
     false,
     0},
    {"xmodem_download.err", {{Kind::kDone, "got.bin", 200064}}, true, false, 0},
};

TEST(TransferProgressParser, RealRunsWholeAndInPieces) {
  for (const Case& c : kCases) {
    const std::string text = fixture(c.fixture);
    // Catches a missing fixture before it is compared as if it were an empty run.
    ASSERT_FALSE(text.empty()) << c.fixture;
    for (std::size_t piece : {text.size(), std::size_t{1}, std::size_t{2}, std::size_t{7},
                              std::size_t{64}, std::size_t{511}}) {
      SCOPED_TRACE(std::string(c.fixture) + " in pieces of " + std::to_string(piece));
      const Progress p = parse(text, piece);
      EXPECT_EQ(p.outcomes, c.outcomes);
      EXPECT_EQ(p.complete, c.complete);
      EXPECT_EQ(p.cancelled, c.cancelled);
      EXPECT_EQ(p.retries, c.retries);
      // Skipped and refused files count as begun too.
      EXPECT_EQ(p.files_begun, static_cast<int>(c.outcomes.size()));
    }
  }
}

TEST(TransferProgressParser, ProgressOnTheWayAndAnOverlongLine) {
  ProgressParser parser;
  // The line with the figures ends in a carriage return, not a newline, and must be read at that
  // point: finish() is not called in this test.
  const std::string start =
      "Receiving: a.bin\n\rBytes received:    2048/  10000   BPS:1000 ETA 00:08  \r";
  parser.feed(start.data(), start.size());
  EXPECT_EQ(parser.progress().file, "a.bin");
  EXPECT_EQ(parser.progress().bytes, 2048);
  EXPECT_EQ(parser.progress().total, 10000);
  EXPECT_TRUE(parser.progress().outcomes.empty());
  // A line past the bound is cut, not grown; what follows is read as usual.
  const std::string junk(10 * ProgressParser::kMaxLine, 'x');
  parser.feed(junk.data(), junk.size());
  // The leading newline ends the overlong line; without it the retry text would belong to the
  // junk.
  const std::string more = "\nRetry 0: Bad CRC\n";
  parser.feed(more.data(), more.size());
  EXPECT_EQ(parser.progress().message, "Retry 0: Bad CRC");
  // The printed number starts at 0, yet this one line makes the count 1.
  EXPECT_EQ(parser.progress().retries, 1);
}

}  // namespace
}  // namespace peripherals::transfer
