// The built binary in tmux under floods that once froze it: a host that sends
// nothing but bells, and a terminal that stops reading while a host floods
// the screen. The screen's thread must keep its work bounded and the keys
// coming, and SIGTERM must give the shell its terminal modes back even while
// that thread is stuck writing to a terminal that takes nothing.
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "peripherals/e2e/lines_peer.h"
#include "support/init_string.h"
#include "tmux_session.h"

namespace peripherals::e2e {
namespace {

using test_support::Peer;
namespace fs = std::filesystem;

// The first number of a /proc file's line that starts with field (none: -1).
long long proc_field(const fs::path& file, const std::string& field) {
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind(field, 0) == 0) return std::stoll(line.substr(field.size()));
  }
  return -1;
}

// The system call a thread is blocked in, from its /proc folder; -1 while it
// runs (or is gone).
long long blocked_in(const fs::path& task) {
  const std::string call = read_file(task / "syscall");
  if (call.empty() || call[0] < '0' || call[0] > '9') return -1;
  return std::stoll(call);
}

// Writes all of bytes to a non-blocking descriptor, waiting for room.
void write_all(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
    } else {
      pollfd ready{fd, POLLOUT, 0};
      ::poll(&ready, 1, 20);
    }
  }
}

class Flood : public ::testing::Test {
 protected:
  // The binary on COM2 through a pty linked at "link", unpaced, in a shell
  // that records the terminal's modes before and after and the exit status.
  void SetUp() override {
    const fs::path& dir = tmux_.dir();
    tmux_.start_recorded(quoted(DIALTERM_BINARY) + " --com2 pty:link --pace none");
    ASSERT_TRUE(eventually([&] {
      return fs::exists(dir / "link") && !read_file(dir / "pid").empty();
    })) << read_file(dir / "stderr");
    pid_ = static_cast<pid_t>(std::stoi(read_file(dir / "pid")));
    peer_.emplace(Peer::open((dir / "link").string()));
    ASSERT_TRUE(peer_->is_open());
    ASSERT_TRUE(eventually([&] { return peer_->read() == support::kInitString; }))
        << peer_->read();
    display_ = task_named("display");
    ASSERT_FALSE(display_.empty());
  }

  // The binary's thread of that name, as its /proc folder.
  fs::path task_named(const std::string& name) const {
    for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid_) + "/task")) {
      if (read_file(task.path() / "comm") == name + "\n") return task.path();
    }
    return {};
  }

  TmuxSession tmux_;
  pid_t pid_ = 0;
  std::optional<Peer> peer_;
  fs::path display_;
};

// Half a million bells cost the screen what any text does: it rings at most
// once a frame, so its writes to the terminal stay a handful (one a bell
// would be half a million, for seconds on end), and F10 and Quit still work.
TEST_F(Flood, BellsRingAtMostOnceAFrameAndTheKeysStillGetThrough) {
  ASSERT_TRUE(tmux_.shows("F10 Main Menu")) << tmux_.capture();
  constexpr long long kBells = 500'000;
  const long long writes_before = proc_field(display_ / "io", "syscw:");
  ASSERT_GE(writes_before, 0);
  write_all(peer_->fd(), std::string(kBells, '\a'));

  tmux_.send_keys("F10");
  ASSERT_TRUE(tmux_.shows("Dialing")) << tmux_.capture();
  const long long writes = proc_field(display_ / "io", "syscw:") - writes_before;
  EXPECT_GE(writes, 1);
  EXPECT_LT(writes, kBells / 100);

  tmux_.send_keys("Right Right Right");
  ASSERT_TRUE(tmux_.shows("Quit")) << tmux_.capture();
  tmux_.send_keys("Enter");
  tmux_.expect_ended_cleanly("0", "F10 Main Menu", "link");
}

// The terminal (tmux, stopped) reads nothing while the host floods the page,
// so the screen's thread ends up stuck in a write; SIGTERM then ends the
// process by its deadline, which must still give the shell its modes back,
// before the terminal reads again.
TEST_F(Flood, SigtermWhileTheTerminalReadsNothingGivesTheShellItsModesBack) {
  ASSERT_TRUE(tmux_.shows("F10 Main Menu")) << tmux_.capture();
  const pid_t server = static_cast<pid_t>(std::stoi(tmux_.format("#{pid}")));
  ASSERT_GT(server, 0);

  std::atomic<bool> flooding{true};
  std::thread host([&] {
    std::string lines;
    for (int i = 0; lines.size() < 16 * 1024; ++i)
      lines += "line " + std::to_string(i) + " of the flood\r\n";
    while (flooding.load()) {
      if (::write(peer_->fd(), lines.data(), lines.size()) <= 0) {
        pollfd ready{peer_->fd(), POLLOUT, 0};
        ::poll(&ready, 1, 20);
      }
    }
  });
  // However the test ends, the server goes on and the host stops.
  struct Resume {
    pid_t server;
    std::atomic<bool>& flooding;
    std::thread& host;
    ~Resume() {
      ::kill(server, SIGCONT);
      flooding.store(false);
      host.join();
    }
  } resume{server, flooding, host};
  ASSERT_EQ(::kill(server, SIGSTOP), 0);

  ASSERT_TRUE(eventually([&] { return blocked_in(display_) == SYS_write; }))
      << read_file(display_ / "syscall");
  ASSERT_EQ(::kill(pid_, SIGTERM), 0);
  // The shell goes on at once, the terminal still not read.
  ASSERT_TRUE(eventually([&] { return !read_file(tmux_.dir() / "after").empty(); }));
  EXPECT_EQ(read_file(tmux_.dir() / "status"), "143\n") << read_file(tmux_.dir() / "stderr");
  EXPECT_EQ(read_file(tmux_.dir() / "after"), read_file(tmux_.dir() / "before"));
  EXPECT_FALSE(fs::is_symlink(tmux_.dir() / "link"));
}

}  // namespace
}  // namespace peripherals::e2e
