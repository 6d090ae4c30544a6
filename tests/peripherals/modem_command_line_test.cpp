// Command line assembly: which byte streams make a line, and what it holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peripherals/modem/command_line.h"

namespace peripherals::modem {
namespace {

// Feeds byte streams through a CommandLine one byte at a time and compares what comes out with the
// expected lines. feed_all turns each event other than kNone into one string, so a single
// comparison covers the text, order and number of events. The table gives each case a fresh
// assembler, while the overflow test keeps one across calls because it checks what survives from
// an earlier line.
struct Fed {
  std::vector<std::string> lines;  // one per kLine/kRepeat, "!" marking overflow
};

Fed feed_all(CommandLine& assembler, const std::string& bytes) {
  Fed fed;
  // Unsigned, so that a byte with its top bit set, such as 0xC1 in the parity case, reaches feed()
  // as 193 and not as a negative char.
  for (unsigned char byte : bytes) {
    auto event = assembler.feed(byte, '\r', '\b');
    if (event == CommandLine::Event::kNone) continue;
    std::string line = assembler.line();
    // Replaced before the prefix goes on, so a repeat is still marked as one.
    if (assembler.overflowed()) line = "!";
    if (event == CommandLine::Event::kRepeat) line = "repeat:" + line;
    fed.lines.push_back(line);
  }
  return fed;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<std::string> lines;
};

TEST(ModemCommandLine, AssemblesLines) {
  const std::vector<Case> cases = {
      {"upper case", "ATE0\r", {"E0"}},
      {"lower case", "ate0\r", {"e0"}},
      {"mixed case is not a prefix", "At E0\raT E0\r", {}},
      {"spaces dropped", "AT E 0 S7 = 70\r", {"E0S7=70"}},
      {"empty line", "AT\r", {""}},
      {"garbage before AT ignored", "xyz\r\nATH\r", {"H"}},
      {"no line without CR", "ATH", {}},
      {"backspace edits", "ATX4\b1\r", {"X1"}},
      {"backspace on empty line is harmless", "AT\b\bH\r", {"H"}},
      {"two lines", "ATE1\rATV0\r", {"E1", "V0"}},
      {"AA then T still opens a line", "AATH\r", {"H"}},
      {"control characters dropped",
       "ATH\x01\x7f"
       "0\r",
       {"H0"}},
      {"parity bit ignored", "\xC1\xD4H\r", {"H"}},
      {"A/ repeats the last line", "ATI3\rA/", {"I3", "repeat:I3"}},
      {"a/ repeats too", "ATI3\ra/", {"I3", "repeat:I3"}},
      {"A/ before any line repeats nothing", "A/", {"repeat:"}},
  };
  for (const auto& c : cases) {
    CommandLine assembler;
    EXPECT_EQ(feed_all(assembler, c.bytes).lines, c.lines) << c.name;
  }
}

TEST(ModemCommandLine, HonoursChangedLineEndAndBackspace) {
  CommandLine assembler;
  std::vector<std::string> lines;
  // '#' takes back the 3, the 2 follows and '!' ends the line, which leaves X2.
  for (unsigned char byte : std::string("ATX3#2!")) {
    if (assembler.feed(byte, '!', '#') == CommandLine::Event::kLine)
      lines.push_back(assembler.line());
  }
  EXPECT_EQ(lines, std::vector<std::string>{"X2"});
}

TEST(ModemCommandLine, LimitsTheLineTo255CharactersAndStaysUsable) {
  CommandLine assembler;
  // The AT counts towards kMaxLength though line() leaves it out, hence the minus 2: this line
  // just fits, and one more X overflows.
  std::string longest = "AT" + std::string(CommandLine::kMaxLength - 2, 'X');
  EXPECT_EQ(feed_all(assembler, longest + "\r").lines,
            std::vector<std::string>{std::string(CommandLine::kMaxLength - 2, 'X')});
  EXPECT_EQ(feed_all(assembler, longest + "X\r").lines, std::vector<std::string>{"!"});
  // An overflowed line is not the one A/ repeats; the next line is fine.
  EXPECT_EQ(
      feed_all(assembler, "A/ATH\r").lines,
      (std::vector<std::string>{"repeat:" + std::string(CommandLine::kMaxLength - 2, 'X'), "H"}));
}

}  // namespace
}  // namespace peripherals::modem
