// TCP calls with asio on the machine's event loop. A generation number makes
// the completions of a closed call do nothing. What waits for the far side is
// bounded (OutgoingQueue), and the far side is not read while it backs up.
#include "peripherals/modem/tcp_connector.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <asio.hpp>
#include <stdexcept>

#include "pc/line.h"
#include "peripherals/modem/outgoing_queue.h"

namespace peripherals::modem {

namespace {
using asio::ip::tcp;
constexpr std::size_t kReadChunk = 1024;
// What a caller may send before being answered (telnet negotiation); the
// rest waits in the socket.
constexpr std::size_t kCallerHeldMax = 4096;
}  // namespace

struct TcpConnector::State : std::enable_shared_from_this<State> {
  State(asio::io_context& io, SocketBuffers buffer)
      : io(io), socket_buffers(buffer), resolver(io), call(io), caller(io), acceptor(io) {}

  asio::io_context& io;
  const SocketBuffers socket_buffers;  // of the calls dialled out
  tcp::resolver resolver;
  tcp::socket call;
  tcp::socket caller;  // waiting to be answered
  tcp::acceptor acceptor;

  DataHandler on_data;
  Handler on_closed;
  Handler on_incoming;
  Handler on_incoming_gone;

  bool stopped = false;
  std::uint64_t generation = 0;  // of the call; close() moves it on
  bool dialling = false;
  bool connected = false;
  std::size_t read_limit = 0;  // of each read; 0: not reading
  bool reading = false;
  OutgoingQueue outgoing;
  std::array<std::uint8_t, kReadChunk> buffer{};

  bool caller_waiting = false;
  std::uint64_t caller_id = 0;  // moves on when the caller is dropped or answered
  std::string caller_held;
  std::array<std::uint8_t, 512> caller_buffer{};

  bool busy() const { return dialling || connected || caller_waiting; }

  void connect(const std::string& host, std::uint16_t port, ConnectHandler done) {
    close();
    drop_caller();
    dialling = true;
    const std::uint64_t gen = generation;
    resolver.async_resolve(
        host, std::to_string(port), tcp::resolver::numeric_service,
        [self = shared_from_this(), gen, done](const asio::error_code& error,
                                               tcp::resolver::results_type endpoints) {
          if (self->stopped || gen != self->generation) return;
          if (error) {
            self->dialling = false;
            const bool unknown = error == asio::error::host_not_found ||
                                 error == asio::error::host_not_found_try_again ||
                                 error == asio::error::no_data;
            done(unknown ? ConnectResult::kNotFound : ConnectResult::kFailed);
            return;
          }
          self->connect_to(endpoints, endpoints.begin(), gen, done);
        });
  }

  // Each address in turn, the socket opened and sized before it connects.
  void connect_to(tcp::resolver::results_type endpoints, tcp::resolver::results_type::iterator next,
                  std::uint64_t gen, ConnectHandler done,
                  asio::error_code last_error = asio::error::host_not_found) {
    asio::error_code error = last_error;
    for (; next != endpoints.end(); ++next) {
      asio::error_code ignored;
      call.close(ignored);
      error = {};
      call.open(next->endpoint().protocol(), error);
      if (!error) break;
    }
    if (next == endpoints.end()) {
      dialling = false;
      done(error == asio::error::connection_refused ? ConnectResult::kRefused
                                                    : ConnectResult::kFailed);
      return;
    }
    set_socket_buffers(call, socket_buffers);
    const tcp::endpoint endpoint = next->endpoint();
    call.async_connect(endpoint, [self = shared_from_this(), endpoints, next, gen,
                                  done](const asio::error_code& error) {
      if (self->stopped || gen != self->generation) return;
      if (error) {
        self->connect_to(endpoints, std::next(next), gen, done, error);
        return;
      }
      self->dialling = false;
      self->connected = true;
      asio::error_code ignored;
      self->call.set_option(tcp::no_delay(true), ignored);
      done(ConnectResult::kConnected);
    });
  }

  void close() {
    ++generation;
    resolver.cancel();
    asio::error_code ignored;
    call.close(ignored);
    dialling = connected = reading = false;
    read_limit = 0;
    outgoing.clear();
  }

  // Not while our bytes for the far side back up: it reads nothing of ours,
  // so we read nothing of its.
  void read() {
    if (!connected || reading || read_limit == 0 || outgoing.backed_up()) return;
    reading = true;
    call.async_read_some(asio::buffer(buffer.data(), std::min(buffer.size(), read_limit)),
                         [self = shared_from_this(), gen = generation](
                             const asio::error_code& error, std::size_t n) {
                           if (self->stopped || gen != self->generation) return;
                           self->reading = false;
                           if (error) {
                             self->close();
                             if (self->on_closed) self->on_closed();
                             return;
                           }
                           if (self->on_data) self->on_data(self->buffer.data(), n);
                           // The handler may have closed the call or paused reading.
                           if (gen == self->generation) self->read();
                         });
  }

  void send(const std::string& bytes) {
    if (!connected) return;
    outgoing.append(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    write();
  }

  void write() {
    if (outgoing.writing()) return;
    auto chunk = std::make_shared<std::string>(outgoing.start_write());
    if (chunk->empty()) return;
    asio::async_write(call, asio::buffer(*chunk),
                      [self = shared_from_this(), gen = generation, chunk](
                          const asio::error_code& error, std::size_t) {
                        if (self->stopped || gen != self->generation) return;
                        self->outgoing.written();
                        // A failed write shows up as the read side ending.
                        if (error) return;
                        self->write();
                        self->read();
                      });
  }

  void accept() {
    acceptor.async_accept(
        [self = shared_from_this()](const asio::error_code& error, tcp::socket socket) {
          if (self->stopped || error == asio::error::operation_aborted) return;
          if (!error) {
            if (self->busy()) {
              asio::error_code ignored;
              socket.close(ignored);  // the line is busy
            } else {
              self->caller = std::move(socket);
              asio::error_code ignored;
              self->caller.non_blocking(true, ignored);
              self->caller_waiting = true;
              self->caller_held.clear();
              self->read_caller();
              if (self->on_incoming) self->on_incoming();
            }
          }
          self->accept();
        });
  }

  // Reading while it rings tells when the caller hangs up. Waiting for
  // readiness and then reading without blocking leaves no read pending that
  // could swallow bytes when the caller is answered.
  void read_caller() {
    if (!caller_waiting || caller_held.size() >= kCallerHeldMax) return;
    caller.async_wait(tcp::socket::wait_read, [self = shared_from_this(),
                                               id = caller_id](const asio::error_code& error) {
      if (self->stopped || id != self->caller_id) return;
      asio::error_code read_error = error;
      std::size_t n = 0;
      if (!read_error) n = self->caller.read_some(asio::buffer(self->caller_buffer), read_error);
      if (read_error == asio::error::would_block) {
        self->read_caller();
        return;
      }
      if (read_error) {
        self->drop_caller();
        if (self->on_incoming_gone) self->on_incoming_gone();
        return;
      }
      self->caller_held.append(reinterpret_cast<const char*>(self->caller_buffer.data()), n);
      self->read_caller();
    });
  }

  void drop_caller() {
    ++caller_id;
    caller_waiting = false;
    asio::error_code ignored;
    caller.close(ignored);
  }

  void answer() {
    if (!caller_waiting) {
      if (on_closed) on_closed();
      return;
    }
    // No call is up (the modem answers only then); read_limit may
    // already be set for the call this becomes.
    ++caller_id;
    caller_waiting = false;
    asio::error_code ignored;
    caller.cancel(ignored);
    caller.non_blocking(false, ignored);
    call = std::move(caller);
    caller = tcp::socket(io);
    connected = true;
    const std::uint64_t gen = generation;
    if (!caller_held.empty() && on_data) {
      std::string held = std::move(caller_held);
      caller_held.clear();
      on_data(reinterpret_cast<const std::uint8_t*>(held.data()), held.size());
    }
    if (gen == generation) read();
  }

  void shut_down() {
    stopped = true;
    on_data = nullptr;
    on_closed = on_incoming = on_incoming_gone = nullptr;
    close();
    drop_caller();
    asio::error_code ignored;
    acceptor.close(ignored);
  }
};

TcpConnector::TcpConnector(ListeningSocket listening, SocketBuffers buffer)
    : listening_(listening), buffer_(buffer) {}

TcpConnector::~TcpConnector() {
  stop();
  if (listening_.fd >= 0) ::close(listening_.fd);
}

void TcpConnector::start(pc::LineHost& host) {
  state_ = std::make_shared<State>(host.io(), buffer_);
  state_->on_data = data_handler_;
  state_->on_closed = closed_handler_;
  state_->on_incoming = incoming_handler_;
  state_->on_incoming_gone = incoming_gone_handler_;
  if (listening_.fd >= 0) {
    state_->acceptor.assign(listening_.ipv6 ? tcp::v6() : tcp::v4(), listening_.fd);
    listening_.fd = -1;  // the acceptor owns it now
    state_->accept();
  }
}

// The completions still queued find the state stopped and do nothing.
void TcpConnector::stop() {
  if (!state_) return;
  std::shared_ptr<State> state = std::move(state_);
  state->shut_down();
}

void TcpConnector::connect(const std::string& host, std::uint16_t port, ConnectHandler done) {
  if (state_) state_->connect(host, port, std::move(done));
}

void TcpConnector::answer() {
  if (state_) state_->answer();
}

std::size_t TcpConnector::send_room() const {
  return OutgoingQueue::kMax - std::min(OutgoingQueue::kMax, state_->outgoing.size());
}

void TcpConnector::send(const std::uint8_t* data, std::size_t size) {
  if (state_) state_->send(std::string(reinterpret_cast<const char*>(data), size));
}

void TcpConnector::close() {
  if (state_) state_->close();
}

void TcpConnector::set_reading(std::size_t at_most) {
  if (!state_) return;
  state_->read_limit = at_most;
  state_->read();
}

ListeningSocket open_listening_socket(const std::string& address, std::uint16_t port,
                                      SocketBuffers buffer) {
  asio::io_context io;
  try {
    tcp::resolver resolver(io);
    auto endpoints = resolver.resolve(address, std::to_string(port),
                                      tcp::resolver::numeric_service | tcp::resolver::passive);
    tcp::endpoint endpoint = endpoints.begin()->endpoint();
    tcp::acceptor acceptor(io);
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    set_socket_buffers(acceptor, buffer);
    acceptor.bind(endpoint);
    acceptor.listen();
    const bool ipv6 = endpoint.protocol() == tcp::v6();
    return {acceptor.release(), ipv6};
  } catch (const std::system_error& error) {
    throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port) + ": " +
                             error.code().message());
  }
}

}  // namespace peripherals::modem
