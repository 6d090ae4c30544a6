// The stream line's reading, writing and silence; instantiated for the two
// stream types the lines use.
#include "peripherals/lines/stream_line.h"

#include <algorithm>

#include <asio/post.hpp>

namespace peripherals {

// Two chains of callbacks run over one stream. Bytes from transmit() collect in queue_,
// write_queued() swaps them into out_buffer_, and write_done() comes back to it until both are
// empty. Reading goes round read_or_pause(), read() and read_done(), which hands the bytes to the
// port. writing_ and paused_ record whether a chain is running, so that transmit() and
// receive_ready() restart one only after it has stopped.
template <typename Stream>
void StreamLine<Stream>::start(pc::LineHost& host) {
  io_ = &host.io();
  stream_.emplace(make_stream(*io_));
  started();
  asio::post(*io_, [this] { read_or_pause(); });
}

template <typename Stream>
void StreamLine<Stream>::stop() {
  // Cleared first, so that transmit() and receive_ready() do nothing from here on.
  io_ = nullptr;
  if (!stream_) return;
  closing();
  asio::error_code ignored;
  stream_->close(ignored);
  stream_.reset();
}

template <typename Stream>
void StreamLine<Stream>::transmit(std::uint8_t byte) {
  // The limit counts queue_ alone; up to as many bytes again may be in out_buffer_.
  if (silent_ || !io_ || queue_.size() >= kMaxQueued) return;
  queue_.push_back(byte);
  if (!writing_) {
    writing_ = true;
    asio::post(*io_, [this] { write_queued(); });
  }
}

template <typename Stream>
std::size_t StreamLine<Stream>::transmit_room() const {
  if (silent_ || !io_) return 0;
  return kMaxQueued - std::min(kMaxQueued, queue_.size());
}

template <typename Stream>
void StreamLine<Stream>::write_queued() {
  // The pending write points into out_buffer_, so new bytes go to queue_ and the two are swapped
  // only once all is written. If 4 of 10 bytes went out, the next write starts at offset 4 with 6
  // left.
  if (out_written_ == out_buffer_.size()) {
    out_buffer_.clear();
    out_written_ = 0;
    out_buffer_.swap(queue_);
  }
  if (out_buffer_.empty() || !stream_ || silent_) {
    writing_ = false;
    return;
  }
  stream_->async_write_some(
      asio::buffer(out_buffer_.data() + out_written_, out_buffer_.size() - out_written_),
      [this](const asio::error_code& error, std::size_t written) {
        // Closing the stream aborts the pending write; that is no failure and must not make the
        // line silent.
        if (error == asio::error::operation_aborted) return;
        if (error) {
          go_silent();
          return;
        }
        write_done(written);
      });
}

template <typename Stream>
void StreamLine<Stream>::write_done(std::size_t written) {
  out_written_ += written;
  write_queued();
}

template <typename Stream>
void StreamLine<Stream>::read(std::size_t room) {
  const std::size_t size = std::min(read_buffer_.size(), room);
  with_stream([this, size](Stream& stream) {
    stream.async_read_some(asio::buffer(read_buffer_.data(), size),
                           [this](const asio::error_code& error, std::size_t size) {
                             if (error == asio::error::operation_aborted) return;
                             if (error) {
                               go_silent();
                               return;
                             }
                             read_done(size);
                           });
  });
}

template <typename Stream>
void StreamLine<Stream>::read_done(std::size_t size) {
  port_->receive(read_buffer_.data(), size);
  read_or_pause();
}

template <typename Stream>
void StreamLine<Stream>::read_or_pause() {
  if (const std::size_t room = port_->receive_room(); room > 0) {
    read(room);
    return;
  }
  paused_ = true;
}

template <typename Stream>
void StreamLine<Stream>::receive_ready() {
  // The UART calls in the middle of its work: the read resumes from the loop.
  if (!io_ || !paused_) return;
  paused_ = false;
  asio::post(*io_, [this] { read_or_pause(); });
}

template <typename Stream>
void StreamLine<Stream>::go_silent() {
  // A read and a write may both fail; only the first gets past this.
  if (silent_) return;
  silent_ = true;
  queue_.clear();
  went_silent();
}

template <typename Stream>
bool StreamLine<Stream>::silent() const {
  return silent_;
}

// The member definitions are in this source file, so another stream type needs its own
// instantiation here.
template class StreamLine<asio::posix::stream_descriptor>;
template class StreamLine<asio::ip::tcp::socket>;

}  // namespace peripherals
