// A line over one byte stream (a tty, a pty master, a TCP socket) on the
// machine's event loop, which the CPU runs in its waits. Writes are queued
// and written asynchronously, so the UART never waits for the stream; each
// read takes no more than the port has room for and reading pauses while it
// has none, so what the program has not taken yet waits in the stream; a
// stream that ends or fails makes the line silent instead of spinning on the
// error. Everything here happens on the event loop's thread.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/posix/stream_descriptor.hpp>

#include "pc/line.h"

namespace peripherals {

template <typename Stream>
class StreamLine : public pc::Line {
 public:
  // Bytes queued beyond this while the other side does not read are dropped,
  // as on a cable nobody listens to.
  static constexpr std::size_t kMaxQueued = 64 * 1024;

  void start(pc::LineHost& host) override;
  void stop() override;
  void transmit(std::uint8_t byte) override;
  void receive_ready() override;
  std::size_t transmit_room() const override;

  // The stream has ended or failed; nothing more moves.
  bool silent() const;

 protected:
  // Hands the stream opened before power-on to the event loop.
  virtual Stream make_stream(asio::io_context& io) = 0;
  // The stream is on the event loop and the port is attached.
  virtual void started() {}
  // The stream has ended or failed; called once, on the event loop.
  virtual void went_silent() {}
  // The stream is closing.
  virtual void closing() {}

  // Calls fn(stream) if it is open.
  template <typename Fn>
  void with_stream(Fn&& fn) {
    if (stream_) fn(*stream_);
  }
  asio::io_context* io() const { return io_; }

 private:
  // One read of at most room bytes (room > 0).
  void read(std::size_t room);
  void read_done(std::size_t size);
  // Reads again if the port has room; otherwise pauses until receive_ready().
  void read_or_pause();
  void write_queued();
  void write_done(std::size_t written);
  void go_silent();

  std::array<std::uint8_t, 1024> read_buffer_{};
  bool paused_ = false;

  asio::io_context* io_ = nullptr;
  std::optional<Stream> stream_;
  std::vector<std::uint8_t> queue_;       // waiting to be written
  std::vector<std::uint8_t> out_buffer_;  // being written
  std::size_t out_written_ = 0;
  bool writing_ = false;
  bool silent_ = false;
};

using DescriptorLine = StreamLine<asio::posix::stream_descriptor>;
using SocketLine = StreamLine<asio::ip::tcp::socket>;

}  // namespace peripherals
