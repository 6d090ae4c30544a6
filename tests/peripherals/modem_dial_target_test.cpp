// Dial strings to TCP addresses, and the phonebook.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "peripherals/modem/dial_target.h"

namespace peripherals::modem {
namespace {

// Runs dial strings and plain addresses through resolve_dial_string and parse_address and compares
// the host and port that result, with std::nullopt for text that yields no target. Dial strings
// may name a phonebook entry or carry an address themselves, and an address without a port gets
// 23.
TEST(ModemDialTarget, ResolvesDialStrings) {
  // One key is plain digits and one has a dash, so that the cases can show punctuation being
  // ignored on both sides: T5550199 finds 555-0199, and (555)0100 finds 5550100.
  const Phonebook phonebook = {
      {"5550100", {"bbs.example.org", 2323}},
      {"555-0199", {"127.0.0.1", 6400}},
      {"home", {"::1", 23}},
  };
  struct Case {
    std::string dial;
    std::optional<DialTarget> target;
  };
  const std::vector<Case> cases = {
      {"Tbbs.example.org", DialTarget{"bbs.example.org", 23}},
      {"bbs.example.org:2323", DialTarget{"bbs.example.org", 2323}},
      {"P127.0.0.1:23", DialTarget{"127.0.0.1", 23}},
      {"t10.0.0.1", DialTarget{"10.0.0.1", 23}},
      {"T::1", DialTarget{"::1", 23}},
      {"T[::1]:2323", DialTarget{"::1", 2323}},
      {"T[fe80::1]", DialTarget{"fe80::1", 23}},
      {"Twww.example.org", DialTarget{"www.example.org", 23}},  // W only counts in numbers
      {"T5550100", DialTarget{"bbs.example.org", 2323}},
      {"TW,555-0100", DialTarget{"bbs.example.org", 2323}},
      {"(555)0100", DialTarget{"bbs.example.org", 2323}},
      {"T5550199", DialTarget{"127.0.0.1", 6400}},  // matched by its digits
      {"Thome", DialTarget{"::1", 23}},
      {"T5550111", std::nullopt},  // not in the phonebook
      {"T", std::nullopt},
      {"", std::nullopt},
      {"Thost:", std::nullopt},
      {"Thost:0", std::nullopt},
      {"Thost:65536", std::nullopt},
      {"Thost:23x", std::nullopt},
      {"T:23", std::nullopt},
      {"T[::1", std::nullopt},
      {"T[]:23", std::nullopt},
      {"T[::1]23", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(resolve_dial_string(c.dial, phonebook), c.target) << c.dial;
  }
}

TEST(ModemDialTarget, ParsesAddresses) {
  // 65535 is the highest port accepted. The parentheses keep the comma inside the braces from
  // splitting the macro's arguments.
  EXPECT_EQ(parse_address("h:65535"), (DialTarget{"h", 65535}));
  // Brackets part the port from the address's own colons; without them a second colon makes the
  // whole text the host.
  EXPECT_EQ(parse_address("[2001:db8::2]:80"), (DialTarget{"2001:db8::2", 80}));
  EXPECT_EQ(parse_address("h:1:2"), (DialTarget{"h:1:2", 23}));  // taken as IPv6
  EXPECT_EQ(parse_address(""), std::nullopt);
}

}  // namespace
}  // namespace peripherals::modem
