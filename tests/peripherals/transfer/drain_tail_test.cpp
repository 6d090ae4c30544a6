// What a cancelled transfer's drain gives the program at its end: the host's
// prompt where it plainly follows the data, never the data's own bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peripherals/transfer/drain_tail.h"

namespace peripherals::transfer {
namespace {

// Reads as the drain gets them: each with whether the line was quiet before it.
struct Read {
  std::string bytes;
  bool after_quiet = false;
};

std::string tail_of(const std::vector<Read>& reads) {
  DrainTail tail;
  for (const Read& read : reads)
    tail.feed(reinterpret_cast<const std::uint8_t*>(read.bytes.data()), read.bytes.size(),
              read.after_quiet);
  const std::vector<std::uint8_t> text = tail.take();
  return std::string(text.begin(), text.end());
}

const std::string kBashPrompt = "\x1b[?2004hroot@vm:~# ";
// Data cut off mid-subpacket, ending in bytes that look like text.
const std::string kData = std::string("\x02\x9e\x7f\x03\xa7\x18Sqn\x82", 10) + "$+29@GNU";

TEST(DrainTail, KeepsTheHostsTextWhereItPlainlySpeaksAndNothingOfTheData) {
  struct Case {
    const char* what;
    std::vector<Read> reads;
    std::string kept;
  };
  const Case cases[] = {
      {"a prompt that starts with ESC, glued to the data", {{kData + kBashPrompt}}, kBashPrompt},
      {"a plain prompt glued to the data is lost, not shown with data", {{kData + "host$ "}}, ""},
      {"a plain prompt after a pause", {{kData}, {"host$ ", true}}, "host$ "},
      {"after the pause the shell echoes our backspaces and rings",
       {{kData}, {"^H^H^H" + kBashPrompt + "\a\a", true}}, "^H^H^H" + kBashPrompt + "\a\a"},
      {"after the host's own cancel sequence",
       {{kData + std::string(8, '\x18') + std::string(10, '\b') + "host$ "}}, "host$ "},
      {"a line of text glued to the data starts at its CR", {{kData + "\r\nbye\r\nhost$ "}},
       "\r\nbye\r\nhost$ "},
      {"an ESC in the data without its '['", {{kData + "\x1b\")07>ELSZahost$ "}}, ""},
      {"text that ends in data again", {{kBashPrompt + "\x9e\x02"}}, ""},
      {"the byte a ZDLE escapes is data", {{"\x18\r" + std::string("ab")}}, ""},
      {"a pause, then data that looks like text and more data", {{kData}, {"ab\x9e", true}}, ""},
      {"too short to be the host's", {{kData}, {"ab", true}}, ""},
      {"a long line keeps its end",
       {{kData}, {std::string(1000, 'x') + "host$ ", true}},
       std::string(DrainTail::kMaxBytes - 6, 'x') + "host$ "},
  };
  for (const Case& c : cases) EXPECT_EQ(tail_of(c.reads), c.kept) << c.what;
}

TEST(DrainTail, StartsAfreshOnceTaken) {
  DrainTail tail;
  const std::string before = kBashPrompt + "\x18";  // a ZDLE last
  tail.feed(reinterpret_cast<const std::uint8_t*>(before.data()), before.size(), true);
  EXPECT_TRUE(tail.take().empty());
  const std::string after = "\r\n$ ok";  // not the ZDLE's escaped byte
  tail.feed(reinterpret_cast<const std::uint8_t*>(after.data()), after.size(), false);
  const std::vector<std::uint8_t> text = tail.take();
  EXPECT_EQ(std::string(text.begin(), text.end()), after);
}

}  // namespace
}  // namespace peripherals::transfer
