// The stream line's reading, writing and silence; instantiated for the two
// stream types the lines use.
#include "peripherals/lines/stream_line.h"

#include <future>

#include <asio/post.hpp>
#include <asio/write.hpp>

#include "pc/machine.h"

namespace peripherals {

template <typename Stream>
void StreamLine<Stream>::start(pc::Machine& machine) {
  start_on(machine.io());
}

template <typename Stream>
void StreamLine<Stream>::start_on(asio::io_context& io) {
  stream_.emplace(make_stream(io));
  {
    std::lock_guard lock(mutex_);
    io_ = &io;
  }
  started();
  asio::post(io, [this] { read(); });
}

template <typename Stream>
void StreamLine<Stream>::stop() {
  asio::io_context* io = nullptr;
  {
    std::lock_guard lock(mutex_);
    std::swap(io, io_);
  }
  if (!io) return;
  if (io->stopped() || io->get_executor().running_in_this_thread()) {
    close_stream();
  } else {
    // The stream belongs to the event loop's thread: close it there.
    std::promise<void> closed;
    asio::post(*io, [this, &closed] {
      close_stream();
      closed.set_value();
    });
    closed.get_future().wait();
  }
}

template <typename Stream>
void StreamLine<Stream>::close_stream() {
  if (!stream_) return;
  closing();
  asio::error_code ignored;
  stream_->close(ignored);
  stream_.reset();
}

template <typename Stream>
void StreamLine<Stream>::transmit(std::uint8_t byte) {
  std::lock_guard lock(mutex_);
  if (silent_ || !io_ || queue_.size() >= kMaxQueued) return;
  queue_.push_back(byte);
  if (!writing_) {
    writing_ = true;
    asio::post(*io_, [this] { write_queued(); });
  }
}

template <typename Stream>
void StreamLine<Stream>::write_queued() {
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty() || !stream_ || silent_) {
      writing_ = false;
      return;
    }
    out_buffer_.swap(queue_);
    queue_.clear();
  }
  asio::async_write(*stream_, asio::buffer(out_buffer_),
                    [this](const asio::error_code& error, std::size_t) {
                      if (error == asio::error::operation_aborted) return;
                      if (error) {
                        go_silent();
                        return;
                      }
                      write_queued();
                    });
}

template <typename Stream>
void StreamLine<Stream>::read() {
  if (!stream_) return;
  stream_->async_read_some(asio::buffer(read_buffer_),
                           [this](const asio::error_code& error, std::size_t size) {
                             if (error == asio::error::operation_aborted) return;
                             if (error) {
                               go_silent();
                               return;
                             }
                             read_done(size);
                           });
}

template <typename Stream>
void StreamLine<Stream>::read_done(std::size_t size) {
  port_->receive(read_buffer_.data(), size);
  if (port_->backlog() < kPauseBacklog) {
    read();
    return;
  }
  // Pause first, then look again: a receive_ready() that came in between
  // found nothing paused, and would otherwise be lost.
  paused_.store(true);
  if (port_->backlog() < kPauseBacklog && paused_.exchange(false)) read();
}

template <typename Stream>
void StreamLine<Stream>::receive_ready() {
  std::lock_guard lock(mutex_);
  if (io_ && paused_.exchange(false)) asio::post(*io_, [this] { read(); });
}

template <typename Stream>
void StreamLine<Stream>::go_silent() {
  {
    std::lock_guard lock(mutex_);
    if (silent_) return;
    silent_ = true;
    queue_.clear();
  }
  went_silent();
}

template <typename Stream>
bool StreamLine<Stream>::silent() const {
  std::lock_guard lock(mutex_);
  return silent_;
}

template class StreamLine<asio::posix::stream_descriptor>;
template class StreamLine<asio::ip::tcp::socket>;

}  // namespace peripherals
