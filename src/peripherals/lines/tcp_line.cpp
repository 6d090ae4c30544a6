// The TCP line: resolving and connecting at start, the cable's modem lines.
#include "peripherals/lines/tcp_line.h"

#include <unistd.h>

#include <cctype>

#include "peripherals/line_error.h"

namespace peripherals {
namespace {

std::string endpoint_name(const std::string& host, std::uint16_t port) {
  bool ipv6 = host.find(':') != std::string::npos;
  return (ipv6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

LineError connect_error(const std::string& host, std::uint16_t port, std::string reason) {
  if (!reason.empty())
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  return LineError("cannot connect to " + endpoint_name(host, port) + ": " + reason);
}

}  // namespace

TcpLine::TcpLine(const std::string& host, std::uint16_t port, SocketBuffers buffer,
                 std::chrono::milliseconds timeout) {
  asio::io_context io;
  asio::ip::tcp::resolver resolver(io);
  asio::error_code error;
  auto endpoints = resolver.resolve(host, std::to_string(port), error);
  if (error) throw connect_error(host, port, error.message());

  // Each address in turn, the socket opened and sized before it connects.
  asio::ip::tcp::socket socket(io);
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  error = asio::error::host_not_found;
  for (const auto& entry : endpoints) {
    asio::error_code ignored;
    socket.close(ignored);
    socket.open(entry.endpoint().protocol(), error);
    if (error) continue;
    set_socket_buffers(socket, buffer);
    bool done = false;
    socket.async_connect(entry.endpoint(), [&](const asio::error_code& result) {
      error = result;
      done = true;
    });
    io.restart();
    io.run_until(deadline);
    if (!done) throw connect_error(host, port, "timed out");
    if (!error) break;
  }
  if (error) throw connect_error(host, port, error.message());

  // Typed characters go out one at a time; waiting to fill a segment would
  // only delay them.
  socket.set_option(asio::ip::tcp::no_delay(true), error);
  protocol_ = socket.local_endpoint().protocol();
  fd_ = socket.release();
}

TcpLine::~TcpLine() {
  stop();
  if (fd_ >= 0) ::close(fd_);
}

asio::ip::tcp::socket TcpLine::make_stream(asio::io_context& io) {
  int fd = fd_;
  fd_ = -1;
  return asio::ip::tcp::socket(io, protocol_, fd);
}

void TcpLine::started() {
  port_->set_modem_status(pc::ModemStatus{.cts = true, .dsr = true, .ri = false, .dcd = true});
}

void TcpLine::went_silent() {
  // The far end has gone: as if the cable were pulled.
  port_->set_modem_status(pc::ModemStatus{});
}

}  // namespace peripherals
