// One lrzsz program run as a child: its standard input and output on one end
// of a socketpair (a pty would flush on exit and lose the sender's last
// bytes), its standard error on a pipe, started with an empty signal mask,
// default dispositions, LC_ALL=C, in the directory given. Everything runs on
// one asio event loop: the data socket, the error pipe and the child's pidfd,
// which tells its exit without SIGCHLD.
#pragma once
#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/local/stream_protocol.hpp>
#include <asio/posix/stream_descriptor.hpp>

namespace peripherals::transfer {

class ChildProcess {
 public:
  struct Events {
    // Bytes the child wrote for the line.
    std::function<void(const std::uint8_t*, std::size_t)> output;
    // Bytes of its standard error.
    std::function<void(const char*, std::size_t)> error;
    // It has ended and been reaped; its output and error were read to the end first.
    std::function<void(int status)> exited;
  };

  // How long a child that is ended with its owner gets to cancel and close
  // its file before SIGKILL.
  static constexpr int kEndWaitMs = 300;

  // Throws std::system_error when it cannot be started; argv[0] is looked up in PATH.
  ChildProcess(asio::io_context& io, const std::vector<std::string>& argv,
               const std::string& directory, Events events);
  ~ChildProcess();  // ends (end_now) and reaps a child still running
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Writes what it can without blocking; returns how much was taken.
  std::size_t write(const std::uint8_t* data, std::size_t size);
  // Called once when the socket takes bytes again after a short write.
  void when_writable(std::function<void()> fn);
  // Output reading pauses while the caller has no room and resumes here.
  void pause_output();
  void resume_output();
  void signal(int signal_number);
  bool running() const { return !reaped_; }
  pid_t pid() const { return pid_; }

  // Ends a child from any thread, by its pid (power-off, a terminating
  // signal): SIGTERM, up to wait_ms for it to go, then SIGKILL, and reaps it.
  // Nothing for a pid of -1.
  static void end_now(pid_t pid, int wait_ms);

 private:
  void read_output();
  void read_error();
  void wait_exit();
  void maybe_exited();

  asio::io_context& io_;
  Events events_;
  pid_t pid_ = -1;
  int status_ = 0;
  bool reaped_ = false;
  bool output_done_ = false;
  bool error_done_ = false;
  bool output_paused_ = false;
  bool reading_output_ = false;
  bool exit_told_ = false;
  std::optional<asio::local::stream_protocol::socket> data_;
  std::optional<asio::posix::stream_descriptor> error_;
  std::optional<asio::posix::stream_descriptor> pidfd_;
  std::array<std::uint8_t, 4096> output_buffer_{};
  std::array<char, 512> error_buffer_{};
};

}  // namespace peripherals::transfer
