// Starting, feeding and reaping the lrzsz child.
#include "peripherals/transfer/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include <asio/post.hpp>

namespace peripherals::transfer {
namespace {

[[noreturn]] void fail(const char* what) {
  throw std::system_error(errno, std::generic_category(), what);
}

// A pidfd turns readable when its process ends, which is what lets wait_exit wait for the child
// through the io_context. A failure gives -1 with errno set.
int pidfd_open(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

extern "C" char** environ;

// The environment with LC_ALL=C in place of any LC_ALL.
std::vector<std::string> child_environment() {
  std::vector<std::string> env;
  for (char** entry = environ; entry && *entry; ++entry) {
    // The "=" is part of the prefix, so a variable such as LC_ALL_X=1 is still passed on.
    if (std::string_view(*entry).starts_with("LC_ALL=")) continue;
    env.emplace_back(*entry);
  }
  env.emplace_back("LC_ALL=C");
  return env;
}

}  // namespace

ChildProcess::ChildProcess(asio::io_context& io, const std::vector<std::string>& argv,
                           const std::string& directory, Events events)
    : io_(io), events_(std::move(events)) {
  int data[2];
  // Both descriptors close at exec, but the copies dup2 makes do not carry that flag, so the child
  // keeps just 0, 1 and 2 of these.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, data) != 0) fail("socketpair");
  int error[2];
  if (::pipe2(error, O_CLOEXEC) != 0) {
    ::close(data[0]);
    ::close(data[1]);
    fail("pipe");
  }
  // Everything the child needs is made before the fork: between fork and
  // exec only async-signal-safe calls.
  std::vector<std::string> env = child_environment();
  std::vector<char*> env_pointers;
  for (std::string& entry : env) env_pointers.push_back(entry.data());
  env_pointers.push_back(nullptr);
  // execve wants mutable pointers, hence the copy. The pointers lead into these strings, so args
  // must not change once they are collected.
  std::vector<std::string> args = argv;
  std::vector<char*> arg_pointers;
  for (std::string& arg : args) arg_pointers.push_back(arg.data());
  arg_pointers.push_back(nullptr);
  const std::string path = "/usr/bin/" + argv.at(0);
  const pid_t parent = ::getpid();

  const pid_t pid = ::fork();
  if (pid < 0) {
    for (int fd : {data[0], data[1], error[0], error[1]}) ::close(fd);
    fail("fork");
  }
  if (pid == 0) {
    sigset_t none;
    sigemptyset(&none);
    // Ignored signals and the blocked mask pass through fork and exec. The power switch blocks
    // SIGTERM, and without this reset the child would never act on the one end_now sends.
    for (int signal_number = 1; signal_number < NSIG; ++signal_number) {
      if (signal_number != SIGKILL && signal_number != SIGSTOP) ::signal(signal_number, SIG_DFL);
    }
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    // Ends with the thread that started it, should the process die unasked.
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // A parent that died before the prctl call would never trigger the death signal; the changed
    // parent pid shows that case.
    if (::getppid() != parent) ::_exit(127);
    if (::dup2(data[1], 0) < 0 || ::dup2(data[1], 1) < 0 || ::dup2(error[1], 2) < 0) ::_exit(127);
    if (::chdir(directory.c_str()) != 0) ::_exit(126);
    ::execve(path.c_str(), arg_pointers.data(), env_pointers.data());
    ::_exit(127);
  }
  pid_ = pid;
  ::close(data[1]);
  ::close(error[1]);
  // The child has not been waited for yet, so its pid cannot have passed to another process.
  const int pidfd = pidfd_open(pid);
  if (pidfd < 0) {
    ::close(data[0]);
    ::close(error[0]);
    // A wait of 0 skips the polling, so SIGKILL follows SIGTERM at once and the child is reaped.
    end_now(pid, 0);
    fail("pidfd_open");
  }
  data_.emplace(io, asio::local::stream_protocol(), data[0]);
  // With a full socket buffer, write_some then returns an error instead of stalling the caller.
  data_->non_blocking(true);
  error_.emplace(io, error[0]);
  pidfd_.emplace(io, pidfd);
  asio::post(io, [this] {
    read_output();
    read_error();
    wait_exit();
  });
}

// waitpid gives 0 only while the child still runs; one that has ended is reaped by that same call.
// Closing the descriptors cancels the pending waits, whose handlers return on operation_aborted
// without touching the object.
ChildProcess::~ChildProcess() {
  // Unless it has been reaped already (here, or by end_now from elsewhere).
  if (!reaped_ && ::waitpid(pid_, nullptr, WNOHANG) == 0) end_now(pid_, kEndWaitMs);
  asio::error_code ignored;
  if (data_) data_->close(ignored);
  if (error_) error_->close(ignored);
  if (pidfd_) pidfd_->close(ignored);
}

void ChildProcess::end_now(pid_t pid, int wait_ms) {
  // kill with pid 0 would signal the caller's own process group, and with -1 nearly every process
  // it may signal.
  if (pid <= 0) return;
  ::kill(pid, SIGTERM);
  for (int waited = 0; waited < wait_ms; ++waited) {
    if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

// May take less than it is given: if 600 of 1000 bytes fit, it returns 600 and the other 400 need
// another call. 0 also covers a full buffer, an error and a closed socket.
std::size_t ChildProcess::write(const std::uint8_t* data, std::size_t size) {
  if (!data_ || !data_->is_open() || size == 0) return 0;
  asio::error_code error;
  const std::size_t written = data_->write_some(asio::buffer(data, size), error);
  return error ? 0 : written;
}

void ChildProcess::when_writable(std::function<void()> fn) {
  if (!data_ || !data_->is_open()) return;
  data_->async_wait(asio::socket_base::wait_write,
                    [fn = std::move(fn)](const asio::error_code& error) {
                      if (error != asio::error::operation_aborted) fn();
                    });
}

// A read already under way is not cancelled, so one more block can reach events_.output after
// this.
void ChildProcess::pause_output() { output_paused_ = true; }

void ChildProcess::resume_output() {
  output_paused_ = false;
  // If the read from before the pause is still pending, it carries on by itself; a second would
  // share its buffer.
  if (!reading_output_ && !output_done_) read_output();
}

void ChildProcess::read_output() {
  if (output_paused_ || output_done_ || reading_output_) return;
  reading_output_ = true;
  data_->async_read_some(asio::buffer(output_buffer_),
                         [this](const asio::error_code& error, std::size_t size) {
                           if (error == asio::error::operation_aborted) return;
                           reading_output_ = false;
                           if (error) {
                             output_done_ = true;
                             maybe_exited();
                             return;
                           }
                           // The next read reuses the buffer, so the callback must finish with
                           // these bytes before it returns.
                           events_.output(output_buffer_.data(), size);
                           read_output();
                         });
}

void ChildProcess::read_error() {
  error_->async_read_some(asio::buffer(error_buffer_),
                          [this](const asio::error_code& error, std::size_t size) {
                            if (error == asio::error::operation_aborted) return;
                            if (error) {
                              error_done_ = true;
                              maybe_exited();
                              return;
                            }
                            events_.error(error_buffer_.data(), size);
                            read_error();
                          });
}

void ChildProcess::wait_exit() {
  pidfd_->async_wait(asio::posix::descriptor_base::wait_read,
                     [this](const asio::error_code& error) {
                       if (error == asio::error::operation_aborted) return;
                       int status = 0;
                       // If end_now has reaped the child elsewhere, this fails and status_ keeps
                       // its earlier value, but the exit is still reported.
                       if (::waitpid(pid_, &status, 0) == pid_) status_ = status;
                       reaped_ = true;
                       maybe_exited();
                     });
}

// The exit, the end of output and the end of the error stream come in no fixed order; whichever is
// last reports the exit, once, after all output was delivered. Paused output can hold it back
// until resume_output.
void ChildProcess::maybe_exited() {
  if (!reaped_ || !output_done_ || !error_done_ || exit_told_) return;
  exit_told_ = true;
  events_.exited(status_);
}

void ChildProcess::signal(int signal_number) {
  // Once reaped, the pid may belong to another process.
  if (!reaped_) ::kill(pid_, signal_number);
}

}  // namespace peripherals::transfer
