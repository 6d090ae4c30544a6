// The escape sequence parser on its own, against a sequence that never ends.
#include "pc/ansi_parser.h"

#include <gtest/gtest.h>

#include <string>

namespace pc {
namespace {

struct CountingSink : AnsiSink {
  void text(std::uint8_t) override { ++texts; }
  void control(const AnsiSequence&) override { ++controls; }
  void escape(char) override { ++escapes; }
  int texts = 0, controls = 0, escapes = 0;
};

void feed(AnsiParser& parser, const std::string& bytes, AnsiSink& sink) {
  for (char byte : bytes) parser.feed(static_cast<std::uint8_t>(byte), sink);
}

// ESC [ and then ';' for ever: the count of the open sequence stops one past
// the limit instead of running on (an int would overflow after 2 GiB of it),
// the sequence ends dropped at its final byte, and the next one acts.
TEST(AnsiParser, ASequenceThatNeverEndsStopsCountingPastTheLimit) {
  AnsiParser parser;
  CountingSink sink;
  feed(parser, "\x1b[", sink);
  for (int i = 0; i < 100'000; ++i) parser.feed(';', sink);
  EXPECT_EQ(parser.counted_length(), AnsiParser::kMaxLength + 1);
  parser.feed('m', sink);
  EXPECT_EQ(sink.controls, 0);
  feed(parser, "\x1b[1m", sink);
  EXPECT_EQ(sink.controls, 1);
  EXPECT_EQ(sink.texts, 0);
}

}  // namespace
}  // namespace pc
