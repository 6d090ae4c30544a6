// The built binary at 80 x 25 in tmux, wired to a pty whose other side the
// test holds: the modem's initialisation string goes out, host text shows on
// the Text page, a typed line goes out, the screen survives a resize below
// 80 x 25, and Quit and SIGTERM leave the terminal as it was.
#include <fcntl.h>
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "peripherals/e2e/lines_peer.h"
#include "support/init_string.h"
#include "tmux_session.h"

namespace peripherals::e2e {
namespace {

using test_support::Peer;
namespace fs = std::filesystem;

using support::kInitString;

// The binary on COM2 through a pty linked in the scratch directory. The
// shell around it records the terminal's modes before and after, and the
// exit status; the binary's process id is the inner shell's, which execs it.
class DialtermInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path& dir = tmux_.dir();
    tmux_.start_recorded(quoted(DIALTERM_BINARY) + " --com2 pty:com2");
    ASSERT_TRUE(eventually([&] {
      return fs::exists(dir / "com2") && !read_file(dir / "pid").empty();
    })) << read_file(dir / "stderr");
    peer_.emplace(Peer::open((dir / "com2").string()));
    ASSERT_TRUE(peer_->is_open());
  }

  pid_t dialterm_pid() { return static_cast<pid_t>(std::stoi(read_file(tmux_.dir() / "pid"))); }

  // Waits for the initialisation string; the program is then in its main loop.
  void wait_for_start() {
    ASSERT_TRUE(eventually([&] { return peer_->read().size() >= std::string(kInitString).size(); }))
        << peer_->read();
    EXPECT_EQ(peer_->read(), kInitString);
  }

  void expect_ended_cleanly(const std::string& status, const std::string& text_on_screen) {
    tmux_.expect_ended_cleanly(status, text_on_screen, "com2");
  }

  TmuxSession tmux_;
  std::optional<Peer> peer_;
};

TEST_F(DialtermInTmux, BytesPassBothWays) {
  EXPECT_NE(read_file(tmux_.dir() / "stderr").find("dialterm: COM2 is /dev/pts/"),
            std::string::npos);
  wait_for_start();

  ASSERT_TRUE(peer_->write("Hello from the host\r\n"));
  EXPECT_TRUE(tmux_.shows("Hello from the host")) << tmux_.capture();

  tmux_.send_keys("atdt5551234 Enter");
  std::string expected = std::string(kInitString) + "atdt5551234\r";
  EXPECT_TRUE(eventually([&] { return peer_->read() == expected; })) << peer_->read();
}

TEST_F(DialtermInTmux, AResizeBelow80x25AndBackBringsTheScreenBack) {
  wait_for_start();
  ASSERT_TRUE(peer_->write("still here\r\n"));
  ASSERT_TRUE(tmux_.shows("still here")) << tmux_.capture();

  tmux_.resize(60, 20);
  EXPECT_TRUE(tmux_.shows("80 x 25")) << tmux_.capture();
  EXPECT_EQ(tmux_.capture().find("still here"), std::string::npos);

  tmux_.resize(80, 25);
  EXPECT_TRUE(tmux_.shows("still here")) << tmux_.capture();
}

TEST_F(DialtermInTmux, SigtermRestoresTheTerminalAndExitsWith143) {
  wait_for_start();
  ASSERT_TRUE(peer_->write("before the signal\r\n"));
  ASSERT_TRUE(tmux_.shows("before the signal")) << tmux_.capture();
  ASSERT_EQ(::kill(dialterm_pid(), SIGTERM), 0);
  expect_ended_cleanly("143", "before the signal");
}

TEST_F(DialtermInTmux, QuitFromTheExitMenuRestoresTheTerminalAndExitsWith0) {
  wait_for_start();
  ASSERT_TRUE(peer_->write("before quitting\r\n"));
  ASSERT_TRUE(tmux_.shows("before quitting")) << tmux_.capture();
  tmux_.send_keys("F10");
  ASSERT_TRUE(tmux_.shows("Dialing")) << tmux_.capture();
  tmux_.send_keys("Right Right Right");
  ASSERT_TRUE(tmux_.shows("Quit")) << tmux_.capture();
  tmux_.send_keys("Enter");
  expect_ended_cleanly("0", "before quitting");
}

// Standard input that is not the terminal: the keys still come from the
// terminal the screen is on.
TEST(DialtermStart, WithStandardInputFromDevNullTheKeysStillWork) {
  TmuxSession tmux;
  tmux.start_recorded(quoted(DIALTERM_BINARY) + " --com2 pty:com2 </dev/null");
  ASSERT_TRUE(tmux.shows("F10 Main Menu")) << tmux.capture();
  Peer peer = Peer::open((tmux.dir() / "com2").string());
  ASSERT_TRUE(eventually([&] { return peer.read() == kInitString; })) << peer.read();
  tmux.send_keys("k e y s Enter");
  EXPECT_TRUE(eventually([&] { return peer.read() == std::string(kInitString) + "keys\r"; }))
      << peer.read();
}

// A terminal that cannot show the screen is refused in one line, status 1,
// and left as it was.
TEST(DialtermStart, ATerminalWithoutCursorAddressingIsRefused) {
  TmuxSession tmux;
  tmux.start_recorded(quoted(DIALTERM_BINARY) + " --com2 none", "export TERM=dumb\n");
  tmux.expect_ended_cleanly("1", "F10 Main Menu");
  EXPECT_EQ(read_file(tmux.dir() / "stderr"),
            "dialterm: cannot take the terminal for the screen: TERM=dumb has no cursor addressing "
            "(set TERM to your terminal's type, e.g. xterm-256color)\n");
}

TEST(DialtermStart, ABadLineEndsTheRunWithOneLineAndStatus2) {
  struct Case {
    std::string arguments;
    std::string message;
  };
  const Case cases[] = {
      {"--com1 /nonexistent/ttyUSB0",
       "dialterm: cannot open /nonexistent/ttyUSB0: no such file or directory (see dialterm "
       "--list)\n"},
      {"--com2 tcp:bad",
       "dialterm: --com2: expected tcp:HOST:PORT, got \"tcp:bad\" (see dialterm --help)\n"},
      {"--com2 none --com4 /dev/null",
       "dialterm: cannot use /dev/null: it is not a serial device (see dialterm --list)\n"},
      {"--com2 tcp:127.0.0.1:1", "dialterm: cannot connect to 127.0.0.1:1: connection refused\n"},
      {"--com2 pty:/nonexistent/link",
       "dialterm: cannot create the link /nonexistent/link: no such file or directory (does its "
       "directory exist?)\n"},
      {"--capture /nonexistent/line.txt",
       "dialterm: cannot open capture file /nonexistent/line.txt: no such file or directory (does "
       "its directory "
       "exist?)\n"},
      {"--capture ''", "dialterm: --capture: empty FILE (see dialterm --help)\n"},
      {"--listen ''", "dialterm: --listen: expected [ADDR:]PORT, got \"\" (see dialterm --help)\n"},
  };
  for (const Case& c : cases) {
    std::string output =
        run(quoted(DIALTERM_BINARY) + " " + c.arguments + " </dev/null 2>&1 >/dev/null; echo $?");
    EXPECT_EQ(output, c.message + "2\n") << c.arguments;
  }
}

// Started with standard output closed, the line's pty would be the first
// descriptor free, 1, and the screen drawn onto the serial line: refused as an
// output that is not a terminal, like one redirected to a file.
TEST(DialtermStart, WithStandardOutputClosedItIsRefusedAsNotATerminal) {
  const std::string output =
      run("timeout -s KILL 20 env TERM=xterm-256color " + quoted(DIALTERM_BINARY) +
          " --com2 pty </dev/null 2>&1 >&-; echo status $?");
  EXPECT_NE(output.find("\ndialterm: cannot take the terminal for the screen: the output is not a "
                        "terminal\nstatus 1\n"),
            std::string::npos)
      << output;
}

}  // namespace
}  // namespace peripherals::e2e
