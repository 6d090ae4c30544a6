// The telnet client side of a call, over libtelnet: IAC doubled both ways,
// option negotiation without loops (libtelnet keeps the RFC 1143 states),
// BINARY, SGA and ECHO accepted from the server, TTYPE and NAWS offered only
// when the server asks, TTYPE answered "ANSI" when the terminal interprets
// ANSI and "DUMB" when it does not, NAWS 80 columns by the rows given (25,
// the screen, unless told), every other option refused. Subnegotiations are
// parsed and never reach the terminal. Not thread-safe: the modem calls it on
// the event loop.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

struct telnet_t;
union telnet_event_t;

namespace peripherals::modem {

// What the server is told of the terminal.
struct TelnetTerminal {
  int rows = 25;      // the height NAWS reports
  bool ansi = false;  // the type TTYPE reports: ANSI, or DUMB without escape codes
  bool operator==(const TelnetTerminal&) const = default;
};

class TelnetSession {
 public:
  using Sink = std::function<void(const std::uint8_t* data, std::size_t size)>;

  // to_terminal gets the data of the stream; to_network the bytes to send.
  TelnetSession(Sink to_terminal, Sink to_network, TelnetTerminal terminal = {});
  ~TelnetSession();
  TelnetSession(const TelnetSession&) = delete;
  TelnetSession& operator=(const TelnetSession&) = delete;

  // Bytes from the server, in pieces of any size.
  void receive(const std::uint8_t* data, std::size_t size);
  // Bytes from the terminal for the server.
  void send(const std::uint8_t* data, std::size_t size);
  // Asks the server for BINARY both ways (8 data bits, no parity): done
  // when a call starts.
  void ask_binary();
  // Both sides send BINARY: every byte crosses untouched but for IAC doubling.
  bool binary_both_ways() const { return server_binary_ && client_binary_; }

 private:
  static void on_event(telnet_t* telnet, telnet_event_t* event, void* user_data);
  void handle(const telnet_event_t& event);
  void deliver(const char* data, std::size_t size);

  Sink to_terminal_;
  Sink to_network_;
  const TelnetTerminal terminal_;
  telnet_t* telnet_ = nullptr;
  bool server_binary_ = false;  // the server sends BINARY
  bool client_binary_ = false;  // we send BINARY
  bool after_cr_ = false;       // last data byte from the server was CR
  bool skipping_subnegotiation_ = false;
};

}  // namespace peripherals::modem
