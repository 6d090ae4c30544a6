// The machine options of the built-in modem and the factory that builds it:
// --phonebook NUMBER=HOST:PORT (repeatable), --modem-raw (no telnet) and
// --listen [ADDR:]PORT (incoming calls).
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "pc/line.h"
#include "peripherals/lines/socket_buffers.h"
#include "peripherals/modem/dial_target.h"
#include "peripherals/modem/telnet_session.h"

namespace peripherals::modem {

struct ListenAddress {
  std::string address = "127.0.0.1";
  std::uint16_t port = 0;
  bool operator==(const ListenAddress&) const = default;
};

struct ModemOptions {
  Phonebook phonebook;
  bool raw = false;
  std::optional<ListenAddress> listen;
  // What telnet tells the server: the screen height (NAWS), the whole screen
  // or with the ANSI driver the page the host writes to; the terminal type.
  TelnetTerminal telnet;
  // Each call asks the host for telnet BINARY both ways (file transfers on).
  bool telnet_binary = false;
};

// "5550100=bbs.example.org:23"; nothing when it is not NUMBER=HOST[:PORT].
std::optional<std::pair<std::string, DialTarget>> parse_phonebook_entry(std::string_view text);
// "2323", "127.0.0.1:2323", "[::1]:2323"; nothing when malformed.
std::optional<ListenAddress> parse_listen_address(std::string_view text);

// The modem line on TCP. Opens the listening socket now, so a --listen that
// cannot be had throws std::runtime_error (naming the address and the
// reason) before the machine powers on.
std::unique_ptr<pc::Line> make_modem_line(const ModemOptions& options, SocketBuffers buffer);

}  // namespace peripherals::modem
