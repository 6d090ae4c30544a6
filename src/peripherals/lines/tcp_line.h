// A raw TCP connection as the line, like a null-modem cable to a socket. It
// connects when it is made, before the screen is taken, so that a refusal is
// an error at start; a remote that closes later leaves the line silent.
#pragma once
#include <chrono>
#include <cstdint>
#include <string>

#include "peripherals/lines/socket_buffers.h"
#include "peripherals/lines/stream_line.h"

namespace peripherals {

class TcpLine final : public SocketLine {
 public:
  // Resolves host and connects; throws LineError naming host:port when that
  // fails or takes longer than timeout.
  TcpLine(const std::string& host, std::uint16_t port,
          SocketBuffers buffer = SocketBuffers::kKernelDefault,
          std::chrono::milliseconds timeout = std::chrono::seconds(10));
  ~TcpLine() override;
  TcpLine(const TcpLine&) = delete;
  TcpLine& operator=(const TcpLine&) = delete;

 protected:
  asio::ip::tcp::socket make_stream(asio::io_context& io) override;
  void started() override;
  void went_silent() override;

 private:
  asio::ip::tcp protocol_ = asio::ip::tcp::v4();
  int fd_ = -1;  // until the event loop takes it
};

}  // namespace peripherals
