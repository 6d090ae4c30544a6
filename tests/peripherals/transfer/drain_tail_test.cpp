// What a cancelled transfer's drain gives the program at its end: the host's
// prompt as bash on a pty sends it after the cancel, and nothing of the data.
#include <gtest/gtest.h>

#include <string>

#include "peripherals/transfer/drain_tail.h"

namespace peripherals::transfer {
namespace {

std::string tail_of(const std::string& stream) {
  DrainTail tail;
  for (unsigned char byte : stream) tail.feed(byte);
  const std::vector<std::uint8_t> text = tail.take();
  return std::string(text.begin(), text.end());
}

const std::string kPrompt = "\x1b[?2004hroot@vm:~# ";

TEST(DrainTail, KeepsTheHostsLastTextAndNothingOfTheData) {
  struct Case {
    const char* what;
    std::string stream;
    std::string kept;
  };
  const std::string data = std::string("\x02\x9e\x7f\x03\xa7qn\xe0\x82", 9);
  const Case cases[] = {
      {"a prompt glued to the data", data + kPrompt, kPrompt},
      // ZDLE 'S' (an escaped XOFF), then a data TAB: neither is text.
      {"cut in an escaped byte", data + "\x18S\t" + kPrompt, kPrompt},
      // The shell echoes our backspaces and rings its bell at the prompt.
      {"the shell's echo and bells", data + "\x18S\t^H^H^H" + kPrompt + "\a\a\a",
       "^H^H^H" + kPrompt + "\a\a\a"},
      {"text that ends in data again", data + kPrompt + "\x9e\x18", ""},
      {"two bytes that look like text", data + "ab", ""},
      {"a line longer than the tail keeps its end",
       data + std::string(1000, 'x') + kPrompt,
       std::string(DrainTail::kMaxBytes - kPrompt.size(), 'x') + kPrompt},
  };
  for (const Case& c : cases) EXPECT_EQ(tail_of(c.stream), c.kept) << c.what;
}

TEST(DrainTail, StartsAfreshOnceTaken) {
  DrainTail tail;
  for (unsigned char byte : kPrompt) tail.feed(byte);
  tail.feed(0x18);  // a ZDLE last: what follows the take is not its escape
  EXPECT_TRUE(tail.take().empty());
  for (unsigned char byte : std::string("$ ok")) tail.feed(byte);
  const std::vector<std::uint8_t> text = tail.take();
  EXPECT_EQ(std::string(text.begin(), text.end()), "$ ok");
}

}  // namespace
}  // namespace peripherals::transfer
