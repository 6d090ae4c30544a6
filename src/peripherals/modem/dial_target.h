// What a dial string reaches on the modem's telephone network, TCP: a host
// name or numeric address (IPv4, IPv6) with a port, or a telephone number
// looked up in the phonebook given with --phonebook.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace peripherals::modem {

struct DialTarget {
  std::string host;
  std::uint16_t port = 23;
  bool operator==(const DialTarget&) const = default;
};

// Number as given on the command line -> where it leads.
using Phonebook = std::map<std::string, DialTarget>;

// "HOST", "HOST:PORT", "[IPv6]", "[IPv6]:PORT" or a bare IPv6 address; the
// port defaults to 23. Nothing for an empty host or a port outside 1-65535.
std::optional<DialTarget> parse_address(std::string_view text);

// The dial string after D. A leading T or P is the dial modifier. A string of
// digits and modifiers (W , ! @ - ( ) and the like) is a telephone number,
// found in the phonebook by its digits; anything else is an address. Nothing
// when the number is not in the phonebook or the address is malformed.
std::optional<DialTarget> resolve_dial_string(std::string_view dial, const Phonebook& phonebook);

}  // namespace peripherals::modem
