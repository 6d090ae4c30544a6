// The modem's machine options.
#include <gtest/gtest.h>

#include "peripherals/modem/modem_options.h"

namespace peripherals::modem {
namespace {

// Checks the text forms of two modem options, each parsed to a value or to std::nullopt. The
// defaults differ: a phonebook entry may omit its port and gets 23, while a listen address must
// give one and may omit the host, which becomes 127.0.0.1.
TEST(ModemOptions, ParsesPhonebookEntries) {
  using Entry = std::pair<std::string, DialTarget>;
  EXPECT_EQ(parse_phonebook_entry("5550100=bbs.example.org:2323"),
            (Entry{"5550100", {"bbs.example.org", 2323}}));
  // The number keeps its dash here.
  EXPECT_EQ(parse_phonebook_entry("555-0100=10.0.0.1"), (Entry{"555-0100", {"10.0.0.1", 23}}));
  EXPECT_EQ(parse_phonebook_entry("1=[::1]:23"), (Entry{"1", {"::1", 23}}));
  for (const char* bad : {"", "5550100", "=host:23", "5550100=", "5550100=host:0", "1=host:x"}) {
    EXPECT_EQ(parse_phonebook_entry(bad), std::nullopt) << bad;
  }
}

TEST(ModemOptions, ParsesListenAddresses) {
  EXPECT_EQ(parse_listen_address("2323"), (ListenAddress{"127.0.0.1", 2323}));
  EXPECT_EQ(parse_listen_address("0.0.0.0:2323"), (ListenAddress{"0.0.0.0", 2323}));
  EXPECT_EQ(parse_listen_address("[::]:2323"), (ListenAddress{"::", 2323}));
  EXPECT_EQ(parse_listen_address("localhost:6400"), (ListenAddress{"localhost", 6400}));
  // An IPv6 address alone is refused, bracketed or not, because it names no port.
  for (const char* bad : {"", "host", "::1", "[::1]", "99999", "host:", ":23", "0"}) {
    EXPECT_EQ(parse_listen_address(bad), std::nullopt) << bad;
  }
}

}  // namespace
}  // namespace peripherals::modem
