// The modem's telephone network: one call at a time, dialled out to a host
// and port or answered from a caller waiting on the listening socket. The
// real one is TCP (TcpConnector); tests use a fake. Every method returns at
// once; outcomes come back through the handlers, on the machine's event loop
// for the real network. Handlers are set before start().
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace pc {
class LineHost;
}

namespace peripherals::modem {

enum class ConnectResult { kConnected, kRefused, kNotFound, kFailed };

class Connector {
 public:
  using ConnectHandler = std::function<void(ConnectResult)>;
  using DataHandler = std::function<void(const std::uint8_t* data, std::size_t size)>;
  using Handler = std::function<void()>;

  virtual ~Connector() = default;

  virtual void start(pc::LineHost&) {}
  // No handler runs once stop() has returned.
  virtual void stop() {}

  // Bytes of the call from the remote side.
  void on_data(DataHandler handler) { data_handler_ = std::move(handler); }
  // The call ended from the far side (or could not be answered).
  void on_closed(Handler handler) { closed_handler_ = std::move(handler); }
  // A caller waits to be answered; and the caller went away before that.
  void on_incoming(Handler handler) { incoming_handler_ = std::move(handler); }
  void on_incoming_gone(Handler handler) { incoming_gone_handler_ = std::move(handler); }

  // Dials out; done gets the outcome unless close() comes first. A caller
  // still waiting is turned away.
  virtual void connect(const std::string& host, std::uint16_t port, ConnectHandler done) = 0;
  // The waiting caller becomes the call; with none, on_closed.
  virtual void answer() = 0;
  virtual void send(const std::uint8_t* data, std::size_t size) = 0;
  // Hangs up the call or abandons the dial.
  virtual void close() = 0;
  // Flow control: each read from the remote side takes at most this many
  // bytes; at 0 nothing more is read.
  virtual void set_reading(std::size_t at_most) = 0;
  // How many more bytes send() keeps now before it drops any.
  virtual std::size_t send_room() const { return SIZE_MAX; }

 protected:
  DataHandler data_handler_;
  Handler closed_handler_;
  Handler incoming_handler_;
  Handler incoming_gone_handler_;
};

}  // namespace peripherals::modem
