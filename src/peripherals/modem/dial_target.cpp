// Dial strings to TCP addresses.
#include "peripherals/modem/dial_target.h"

#include <algorithm>
#include <cctype>

namespace peripherals::modem {

namespace {

// Turns a dial string into a host and port in three steps: an exact phonebook entry, then a match
// on telephone digits alone, then parsing as an address. An empty optional is the one sign of
// failure throughout, whether the text is malformed or the number unknown.
std::optional<std::uint16_t> parse_port(std::string_view text) {
  // Five digits are enough for 65535 and keep the sum far from overflowing.
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value == 0 || value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

bool is_number_modifier(char c) {
  c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return c == 'T' || c == 'P' || c == 'W' || c == ',' || c == '!' || c == '@' || c == '-' ||
         c == '(' || c == ')';
}

// The digits of a telephone number, or nothing when text is not one.
std::optional<std::string> telephone_digits(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '*' || c == '#') {
      digits += c;
    } else if (!is_number_modifier(c)) {
      return std::nullopt;
    }
  }
  if (digits.empty()) return std::nullopt;
  return digits;
}

}  // namespace

std::optional<DialTarget> parse_address(std::string_view text) {
  DialTarget target;
  if (!text.empty() && text.front() == '[') {
    std::size_t close = text.find(']');
    // A closing bracket at index 1 means "[]", an empty host.
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    target.host = std::string(text.substr(1, close - 1));
    std::string_view rest = text.substr(close + 1);
    if (rest.empty()) return target;
    if (rest.front() != ':') return std::nullopt;
    auto port = parse_port(rest.substr(1));
    if (!port) return std::nullopt;
    target.port = *port;
    return target;
  }
  std::size_t colons = static_cast<std::size_t>(std::count(text.begin(), text.end(), ':'));
  if (colons > 1) {  // a bare IPv6 address carries no port
    target.host = std::string(text);
    return target;
  }
  std::size_t colon = text.find(':');
  // Without a colon, find() gives npos and substr() takes the whole text.
  target.host = std::string(text.substr(0, colon));
  if (target.host.empty()) return std::nullopt;
  if (colon != std::string_view::npos) {
    auto port = parse_port(text.substr(colon + 1));
    if (!port) return std::nullopt;
    target.port = *port;
  }
  return target;
}

std::optional<DialTarget> resolve_dial_string(std::string_view dial, const Phonebook& phonebook) {
  if (!dial.empty() && (std::toupper(static_cast<unsigned char>(dial.front())) == 'T' ||
                        std::toupper(static_cast<unsigned char>(dial.front())) == 'P')) {
    dial.remove_prefix(1);
  }
  // Comes first so that an entry written exactly as dialled wins over another with the same
  // digits.
  if (auto exact = phonebook.find(std::string(dial)); exact != phonebook.end()) {
    return exact->second;
  }
  if (auto digits = telephone_digits(dial)) {
    for (const auto& [number, target] : phonebook) {
      // Both sides are reduced to digits, so "555-1234" finds an entry "(555)1234". An entry that
      // is no telephone number reduces to nothing and cannot match; among several matches the
      // first in the map's key order is taken.
      if (telephone_digits(number) == digits) return target;
    }
    return std::nullopt;
  }
  return parse_address(dial);
}

}  // namespace peripherals::modem
