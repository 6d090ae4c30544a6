// Parsing of the modem's options, and the modem line's factory.
#include "peripherals/modem/modem_options.h"

#include <algorithm>
#include <cctype>

#include "peripherals/modem/modem_line.h"
#include "peripherals/modem/tcp_connector.h"

namespace peripherals::modem {

// Turns the modem's option texts into addresses and builds the line from them. Both parsers check
// the outer form themselves, leave host and port to parse_address(), and return nothing when
// either step fails.
std::optional<std::pair<std::string, DialTarget>> parse_phonebook_entry(std::string_view text) {
  const std::size_t equals = text.find('=');
  // Split at the first equals sign; an empty number is refused.
  if (equals == 0 || equals == std::string_view::npos) return std::nullopt;
  std::optional<DialTarget> target = parse_address(text.substr(equals + 1));
  if (!target) return std::nullopt;
  return std::pair{std::string(text.substr(0, equals)), *target};
}

std::optional<ListenAddress> parse_listen_address(std::string_view text) {
  // all_of() is true for an empty text, hence the separate check.
  const bool port_only = !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
  const std::string full = port_only ? "127.0.0.1:" + std::string(text) : std::string(text);
  // The port is required, so a bare IPv6 address is no listen address.
  const std::size_t colon = full.rfind(':');
  const bool bracketed = !full.empty() && full.front() == '[';
  if (colon == std::string::npos || colon == 0) return std::nullopt;
  // In "[::1]:2323" the last colon follows the bracket, so it parts the port. "[::1]" fails
  // because its last colon follows another colon, and "::1" because its first and last colons
  // differ.
  if (bracketed ? full[colon - 1] != ']' : full.find(':') != colon) return std::nullopt;
  std::optional<DialTarget> target = parse_address(full);
  if (!target) return std::nullopt;
  return ListenAddress{target->host, target->port};
}

std::unique_ptr<pc::Line> make_modem_line(const ModemOptions& options, SocketBuffers buffer) {
  ListeningSocket listening;
  if (options.listen) {
    listening = open_listening_socket(options.listen->address, options.listen->port, buffer);
  }
  // Without a listen option the connector gets a default ListeningSocket.
  return std::make_unique<ModemLine>(std::make_unique<TcpConnector>(listening, buffer),
                                     options.phonebook, !options.raw, options.telnet,
                                     options.telnet_binary);
}

}  // namespace peripherals::modem
