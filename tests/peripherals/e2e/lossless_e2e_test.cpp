// The built binary at full speed against a real shell host (socat running
// bash on a pty behind a loopback port): `seq 1 100000` typed on the input
// line arrives whole, the page's last rows exactly the last numbers, over a
// raw TCP line and through the built-in modem.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "loopback_listener.h"
#include "tmux_session.h"

namespace peripherals::e2e {
namespace {

// A free loopback port: taken, read and let go for the host to take.
std::uint16_t free_port() { return test_support::LoopbackListener().port(); }

bool accepts(std::uint16_t port) {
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
    return eventually([&] { return accepts(port_); }, std::chrono::seconds(5));
  }

 private:
  std::uint16_t port_;
  pid_t pid_ = -1;
};

std::vector<std::string> rows_of(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream in(screen);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  return rows;
}

class Lossless : public ::testing::Test {
 protected:
  void start(const std::string& options) {
    ASSERT_TRUE(host_.ready());
    std::ofstream(tmux_.dir() / "run.sh")
        << "timeout --foreground -s KILL 120 env LANG=C.UTF-8 " << quoted(DIALTERM_BINARY) << " "
        << options << " 2> stderr\nsleep 30\n";
    tmux_.start("cd " + quoted(tmux_.dir().string()) + " && sh run.sh");
    ASSERT_TRUE(tmux_.shows("F10 Main Menu")) << tmux_.capture();
  }

  // The shell's answer to seq, read off the page once its prompt is back:
  // the rows above that prompt are the last numbers, each alone on its row.
  void expect_seq_arrives_whole() {
    tmux_.send_keys("'seq 1 100000' Enter");
    ASSERT_TRUE(
        eventually([&] { return tmux_.capture().find("100000\nhost$") != std::string::npos; },
                   std::chrono::seconds(90)))
        << tmux_.capture();
    const std::vector<std::string> rows = rows_of(tmux_.capture());
    std::size_t last = 0;
    while (last < rows.size() && rows[last] != "100000") ++last;
    ASSERT_GE(last, 19u) << tmux_.capture();
    for (std::size_t back = 0; back < 20; ++back) {
      EXPECT_EQ(rows[last - back], std::to_string(100000 - back)) << tmux_.capture();
    }
  }

  ShellHost host_;
  TmuxSession tmux_;
};

TEST_F(Lossless, SeqOverATcpLineAtFullSpeedArrivesWhole) {
  start("--com2 tcp:127.0.0.1:" + std::to_string(host_.port()) + " --pace none");
  ASSERT_TRUE(tmux_.shows("host$")) << tmux_.capture();
  expect_seq_arrives_whole();
}

TEST_F(Lossless, SeqThroughTheBuiltInModemAtFullSpeedArrivesWhole) {
  start("--modem-raw --pace none");
  tmux_.send_keys("F10 m Enter");
  ASSERT_TRUE(tmux_.shows("Dial")) << tmux_.capture();
  tmux_.send_keys("'ATDT127.0.0.1:" + std::to_string(host_.port()) + "' Enter");
  ASSERT_TRUE(tmux_.shows("CONNECT")) << tmux_.capture();
  ASSERT_TRUE(tmux_.shows("host$")) << tmux_.capture();
  expect_seq_arrives_whole();
}

}  // namespace
}  // namespace peripherals::e2e
