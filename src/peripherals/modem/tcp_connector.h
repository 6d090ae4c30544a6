// The modem's telephone network over TCP with asio on the machine's event
// loop: dialling resolves and connects without blocking, and with a
// listening socket a connecting client is an incoming call (a second one
// while the line is busy is turned away).
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "peripherals/lines/socket_buffers.h"
#include "peripherals/modem/connector.h"

namespace peripherals::modem {

// A bound, listening TCP socket, opened before the machine powers on so that
// a bad --listen is reported before the screen is taken.
struct ListeningSocket {
  int fd = -1;
  bool ipv6 = false;
};

// Opens one on address:port ("127.0.0.1", "::", a host name); throws
// std::runtime_error naming the address and the reason.
ListeningSocket open_listening_socket(const std::string& address, std::uint16_t port,
                                      SocketBuffers buffer = SocketBuffers::kKernelDefault);

class TcpConnector final : public Connector {
 public:
  // listening: the socket incoming calls arrive on, which the connector
  // takes over; fd -1 for none. buffer: of the calls dialled out.
  explicit TcpConnector(ListeningSocket listening = {},
                        SocketBuffers buffer = SocketBuffers::kKernelDefault);
  ~TcpConnector() override;

  void start(pc::LineHost& host) override;
  void stop() override;
  void connect(const std::string& host, std::uint16_t port, ConnectHandler done) override;
  void answer() override;
  void send(const std::uint8_t* data, std::size_t size) override;
  void close() override;
  void set_reading(std::size_t at_most) override;
  std::size_t send_room() const override;

 private:
  struct State;

  ListeningSocket listening_;
  const SocketBuffers buffer_;
  std::shared_ptr<State> state_;
};

}  // namespace peripherals::modem
