// A shell host for the end-to-end tests: socat running bash on a pty, for
// each caller behind a free loopback port, or once on a device such as the
// far side of the binary's pty line.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "loopback_listener.h"
#include "support/eventually.h"

namespace peripherals::e2e {

// A free loopback port: taken, read and let go for the host to take.
inline std::uint16_t free_port() { return test_support::LoopbackListener().port(); }

inline bool accepts(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

// bash with a prompt of its own, no start-up files, no history file and an
// environment of its own (nothing of the user's: no colours, no locale); by
// default a dumb terminal, so no bracketed-paste codes round the prompt.
// Ended by its process group.
class ShellHost {
 public:
  // A shell for each caller at a free loopback port.
  ShellHost() : port_(free_port()) {
    start("TCP-LISTEN:" + std::to_string(port_) + ",bind=127.0.0.1,reuseaddr,fork", "host$", "dumb",
          {});
  }
  // One shell on device, in directory dir, for a terminal of type term.
  ShellHost(const std::filesystem::path& device, const std::filesystem::path& dir,
            const std::string& term, const std::string& prompt) {
    start(device.string() + ",raw,echo=0", prompt, term, dir);
  }
  ~ShellHost() {
    // socat and the shells it forked are in one process group of our own.
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  ShellHost(const ShellHost&) = delete;
  ShellHost& operator=(const ShellHost&) = delete;

  std::uint16_t port() const { return port_; }
  // The loopback host takes calls.
  bool ready() const {
    return support::eventually([&] { return accepts(port_); }, std::chrono::seconds(5),
                               std::chrono::milliseconds(50));
  }

 private:
  void start(const std::string& address, const std::string& prompt, const std::string& term,
             const std::filesystem::path& dir) {
    const std::string variables[] = {"HOME=/tmp", "PATH=/usr/bin:/bin", "TERM=" + term,
                                     "PS1=" + prompt, "HISTFILE=/dev/null"};
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      if (!dir.empty() && ::chdir(dir.c_str()) != 0) ::_exit(126);
      char* environment[] = {
          const_cast<char*>(variables[0].c_str()), const_cast<char*>(variables[1].c_str()),
          const_cast<char*>(variables[2].c_str()), const_cast<char*>(variables[3].c_str()),
          const_cast<char*>(variables[4].c_str()), nullptr};
      ::execle("/usr/bin/socat", "socat", address.c_str(),
               "EXEC:bash --norc --noprofile -i,pty,stderr,setsid,sigint,sane",
               static_cast<char*>(nullptr), environment);
      ::_exit(127);
    }
    ::setpgid(pid_, pid_);
  }

  std::uint16_t port_ = 0;
  pid_t pid_ = -1;
};

}  // namespace peripherals::e2e
