// A line whose far side goes away - a pty peer that closes, a TCP host that
// resets the connection - leaves the binary running with its screen, and the
// line silent rather than spinning: the process uses (next to) no CPU after.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "loopback_listener.h"
#include "peripherals/e2e/lines_peer.h"
#include "support/init_string.h"
#include "tmux_session.h"

namespace peripherals::e2e {
namespace {

using test_support::Peer;
namespace fs = std::filesystem;

using support::kInitString;

// User plus system CPU time of a process, in clock ticks.
long cpu_ticks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name, which is in parentheses and may hold blanks.
  std::istringstream fields(stat.substr(stat.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14) utime = std::stol(field);
    if (index == 15) {
      stime = std::stol(field);
      break;
    }
  }
  return utime + stime;
}

class LineSilence : public ::testing::Test {
 protected:
  // Runs the binary with the given options; its process id is the shell's,
  // which execs it.
  void start(const std::string& options) {
    tmux_.start_recorded(quoted(DIALTERM_BINARY) + " " + options);
    pid_ = tmux_.recorded_pid();
    ASSERT_GT(pid_, 0) << read_file(tmux_.dir() / "stderr");
  }

  // Still running, the screen kept, and no more than a few ticks of CPU in a
  // second of silence (a busy loop would take about a hundred).
  void expect_running_and_quiet(const std::string& text_on_screen) {
    ASSERT_TRUE(tmux_.shows(text_on_screen)) << tmux_.capture();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the line notice
    const long before = cpu_ticks(pid_);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const long used = cpu_ticks(pid_) - before;
    EXPECT_LE(used, 5) << "ticks in one second after the far side went away";
    EXPECT_EQ(::kill(pid_, 0), 0) << "the binary has ended";
    EXPECT_NE(tmux_.capture().find(text_on_screen), std::string::npos) << tmux_.capture();
  }

  TmuxSession tmux_;
  pid_t pid_ = 0;
};

TEST_F(LineSilence, APtyPeerThatClosesLeavesTheProgramRunningAndIdle) {
  start("--com2 pty:com2");
  const fs::path link = tmux_.dir() / "com2";
  ASSERT_TRUE(eventually([&] { return fs::exists(link); })) << read_file(tmux_.dir() / "stderr");
  {
    Peer peer = Peer::open(link.string());
    ASSERT_TRUE(peer.is_open());
    ASSERT_TRUE(eventually([&] { return peer.read().size() >= std::string(kInitString).size(); }));
    ASSERT_TRUE(peer.write("first peer was here\r\n"));
    ASSERT_TRUE(tmux_.shows("first peer was here")) << tmux_.capture();
  }  // the peer closes
  expect_running_and_quiet("first peer was here");

  // The line is silent, not dead: the next peer is heard.
  Peer again = Peer::open(link.string());
  ASSERT_TRUE(again.write("second peer\r\n"));
  EXPECT_TRUE(tmux_.shows("second peer")) << tmux_.capture();
}

TEST_F(LineSilence, ATcpHostThatResetsLeavesTheProgramRunningAndIdle) {
  test_support::LoopbackListener listener;
  start("--com2 tcp:127.0.0.1:" + std::to_string(listener.port()));
  const int host = ::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC);
  listener.close();
  ASSERT_GE(host, 0) << read_file(tmux_.dir() / "stderr");
  Peer connection(host);
  ASSERT_TRUE(
      eventually([&] { return connection.read().size() >= std::string(kInitString).size(); }));
  ASSERT_TRUE(connection.write("host says goodbye\r\n"));
  ASSERT_TRUE(tmux_.shows("host says goodbye")) << tmux_.capture();

  // A zero linger time makes the close a reset.
  linger reset{1, 0};
  ASSERT_EQ(::setsockopt(host, SOL_SOCKET, SO_LINGER, &reset, sizeof reset), 0);
  connection.close();
  expect_running_and_quiet("host says goodbye");
}

}  // namespace
}  // namespace peripherals::e2e
