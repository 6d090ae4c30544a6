// A host on loopback for the modem's TCP tests: greets every caller, echoes
// what it is sent, hangs up on "quit", and tells what it saw. Runs its own
// event loop on its own thread; everything is bounded by the caller's waits.
#pragma once
#include <asio.hpp>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "support/eventually.h"

namespace modem_test {

// Greets each loopback connection, echoes what arrives and keeps a record of the text, the number
// of callers and hang-ups. The constructor queues the first accept before it starts the thread;
// after that the handlers run on that thread and queue the next accept or read themselves. The
// test's thread reads the record through the accessors, so mutex_ guards it on both sides.
class TestHost {
 public:
  static constexpr const char* kGreeting = "Welcome to the test host\r\n";

  explicit TestHost(const asio::ip::address& address = asio::ip::make_address("127.0.0.1"))
      : acceptor_(io_, {address, 0}), guard_(asio::make_work_guard(io_)) {
    accept();
    thread_ = std::thread([this] { io_.run(); });
  }
  ~TestHost() {
    asio::post(io_, [this] {
      acceptor_.close();
      if (socket_) socket_->close();
    });
    guard_.reset();
    io_.stop();
    // The handlers use this object's members, and destroying a joinable std::thread ends the
    // program, so the thread must finish first.
    thread_.join();
  }

  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

  std::string got() const {
    std::lock_guard lock(mutex_);
    return got_;
  }
  int callers() const {
    std::lock_guard lock(mutex_);
    return callers_;
  }
  bool caller_hung_up() const {
    std::lock_guard lock(mutex_);
    return hung_up_;
  }
  // Polls cond for up to deadline_ms of real time.
  bool wait_for(const std::function<bool()>& cond, int deadline_ms = 5000) const {
    // cond runs without mutex_ held, so it may call the accessors, which lock it themselves.
    return support::eventually(cond, std::chrono::milliseconds(deadline_ms));
  }

 private:
  void accept() {
    acceptor_.async_accept([this](const asio::error_code& error, asio::ip::tcp::socket socket) {
      if (error) return;
      {
        std::lock_guard lock(mutex_);
        ++callers_;
        // A new caller clears the mark an earlier one left.
        hung_up_ = false;
      }
      socket_ = std::make_shared<asio::ip::tcp::socket>(std::move(socket));
      asio::write(*socket_, asio::buffer(std::string(kGreeting)));
      read(socket_);
      accept();
    });
  }

  void read(std::shared_ptr<asio::ip::tcp::socket> socket) {
    // The handler holds its own shared_ptr, so this socket outlives a later caller's replacing
    // socket_.
    socket->async_read_some(asio::buffer(buffer_),
                            [this, socket](const asio::error_code& error, std::size_t n) {
                              if (error) {
                                std::lock_guard lock(mutex_);
                                // The far end closing arrives here as a read error (end of file),
                                // as does any other failed read.
                                hung_up_ = true;
                                return;
                              }
                              std::string text(buffer_.data(), n);
                              bool quit = false;
                              {
                                std::lock_guard lock(mutex_);
                                got_ += text;
                                // Searches all the text so far, so "qu" and "it" from separate
                                // reads still match.
                                quit = got_.find("quit") != std::string::npos;
                              }
                              if (quit) {
                                // Returning without another read means the host's own hang-up does
                                // not set hung_up_; the text that completed "quit" is not echoed.
                                socket->close();
                                return;
                              }
                              asio::write(*socket, asio::buffer(text));
                              read(socket);
                            });
  }

  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  // Keeps io_.run() from returning when nothing is pending, as after a failed accept, which queues
  // no other.
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::shared_ptr<asio::ip::tcp::socket> socket_;
  std::array<char, 512> buffer_{};
  mutable std::mutex mutex_;
  std::string got_;
  int callers_ = 0;
  bool hung_up_ = false;
  std::thread thread_;
};

}  // namespace modem_test
