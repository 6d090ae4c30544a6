// A shell host for the end-to-end tests: socat running bash on a pty for
// each caller behind a free loopback port.
#pragma once
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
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

// bash on a pty for each caller, with a prompt of its own, no start-up files
// and a dumb terminal (so no bracketed-paste codes round the prompt); ended
// by its process id.
class ShellHost {
 public:
  ShellHost() : port_(free_port()) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::setpgid(0, 0);
      const std::string listen =
          "TCP-LISTEN:" + std::to_string(port_) + ",bind=127.0.0.1,reuseaddr,fork";
      ::execlp(
          "socat", "socat", listen.c_str(),
          "EXEC:env PS1=host$ TERM=dumb bash --norc --noprofile -i,pty,stderr,setsid,sigint,sane",
          static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::setpgid(pid_, pid_);
  }
  ~ShellHost() {
    // socat and the shells it forked are in one process group of our own.
    ::kill(-pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  std::uint16_t port() const { return port_; }
  bool ready() const {
    return support::eventually([&] { return accepts(port_); }, std::chrono::seconds(5),
                               std::chrono::milliseconds(50));
  }

 private:
  std::uint16_t port_;
  pid_t pid_ = -1;
};

}  // namespace peripherals::e2e
