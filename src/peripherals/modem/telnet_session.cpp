// Telnet over libtelnet. Outside BINARY mode a CR travels as CR NUL (RFC 854)
// both ways, so the NUL is dropped on the way in and added on the way out.
#include "peripherals/modem/telnet_session.h"

#include <libtelnet.h>

#include <cstring>
#include <string>

namespace peripherals::modem {

namespace {

constexpr unsigned char kScreenWidth = 80;
constexpr const char* kAnsiTerminalType = "ANSI";
// What telnet servers take for a terminal that shows escape codes as text.
constexpr const char* kPlainTerminalType = "DUMB";

// us: what we agree to do when asked; him: what we let the server do.
const telnet_telopt_t kOptions[] = {
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO}, {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},
    {TELNET_TELOPT_ECHO, TELNET_WONT, TELNET_DO},   {TELNET_TELOPT_TTYPE, TELNET_WILL, TELNET_DONT},
    {TELNET_TELOPT_NAWS, TELNET_WILL, TELNET_DONT}, {-1, 0, 0},
};

}  // namespace

TelnetSession::TelnetSession(Sink to_terminal, Sink to_network, TelnetTerminal terminal)
    : to_terminal_(std::move(to_terminal)),
      to_network_(std::move(to_network)),
      terminal_(terminal) {
  telnet_ = telnet_init(kOptions, &TelnetSession::on_event, 0, this);
}

TelnetSession::~TelnetSession() { telnet_free(telnet_); }

void TelnetSession::receive(const std::uint8_t* data, std::size_t size) {
  telnet_recv(telnet_, reinterpret_cast<const char*>(data), size);
}

void TelnetSession::ask_binary() {
  telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
  telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
}

void TelnetSession::send(const std::uint8_t* data, std::size_t size) {
  if (client_binary_) {
    telnet_send(telnet_, reinterpret_cast<const char*>(data), size);
    return;
  }
  static constexpr char kCrNul[] = {'\r', '\0'};
  std::size_t start = 0;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] != '\r') continue;
    telnet_send(telnet_, reinterpret_cast<const char*>(data + start), i - start);
    telnet_send(telnet_, kCrNul, sizeof kCrNul);
    start = i + 1;
  }
  telnet_send(telnet_, reinterpret_cast<const char*>(data + start), size - start);
}

void TelnetSession::on_event(telnet_t*, telnet_event_t* event, void* user_data) {
  static_cast<TelnetSession*>(user_data)->handle(*event);
}

void TelnetSession::handle(const telnet_event_t& event) {
  switch (event.type) {
    case TELNET_EV_DATA:
      if (!skipping_subnegotiation_) deliver(event.data.buffer, event.data.size);
      break;
    case TELNET_EV_SEND:
      to_network_(reinterpret_cast<const std::uint8_t*>(event.data.buffer), event.data.size);
      break;
    case TELNET_EV_WILL:
      if (event.neg.telopt == TELNET_TELOPT_BINARY) server_binary_ = true;
      break;
    case TELNET_EV_WONT:
      if (event.neg.telopt == TELNET_TELOPT_BINARY) server_binary_ = false;
      break;
    case TELNET_EV_DO:
      if (event.neg.telopt == TELNET_TELOPT_BINARY) client_binary_ = true;
      if (event.neg.telopt == TELNET_TELOPT_NAWS) {
        const char size[] = {0, static_cast<char>(kScreenWidth), 0,
                             static_cast<char>(terminal_.rows)};
        telnet_subnegotiation(telnet_, TELNET_TELOPT_NAWS, size, sizeof size);
      }
      break;
    case TELNET_EV_DONT:
      if (event.neg.telopt == TELNET_TELOPT_BINARY) client_binary_ = false;
      break;
    case TELNET_EV_TTYPE:
      if (event.ttype.cmd == TELNET_TTYPE_SEND) {
        telnet_ttype_is(telnet_, terminal_.ansi ? kAnsiTerminalType : kPlainTerminalType);
      }
      break;
    case TELNET_EV_WARNING:
    case TELNET_EV_ERROR:
      // libtelnet gives up on a subnegotiation too long for its buffer and
      // reads the rest as data; the rest is still not for the terminal. Its
      // error code is not filled in reliably, so the message tells.
      if (event.error.msg != nullptr && std::strstr(event.error.msg, "buffer size") != nullptr) {
        skipping_subnegotiation_ = true;
      }
      break;
    case TELNET_EV_IAC:
      if (event.iac.cmd == TELNET_SE) skipping_subnegotiation_ = false;
      break;
    default:
      // Other subnegotiations and commands are dropped: the terminal never
      // sees them.
      break;
  }
}

void TelnetSession::deliver(const char* data, std::size_t size) {
  if (server_binary_) {
    after_cr_ = false;
    to_terminal_(reinterpret_cast<const std::uint8_t*>(data), size);
    return;
  }
  // The NUL after a CR is dropped; the runs between go on as they came, and
  // only the byte after each CR is looked at.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(data);
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < size) {
    if (after_cr_) {
      after_cr_ = false;
      if (bytes[i] == '\0') {
        if (i > run) to_terminal_(bytes + run, i - run);
        run = ++i;
        continue;
      }
    }
    const void* cr = std::memchr(bytes + i, '\r', size - i);
    if (cr == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const std::uint8_t*>(cr) - bytes) + 1;
    after_cr_ = true;
  }
  if (size > run) to_terminal_(bytes + run, size - run);
}

}  // namespace peripherals::modem
