// Every way out of the built binary in tmux: the terminating signals, a crash
// (the test build's SIGUSR1 trigger), and a start that fails because no UART
// answers. Each must leave the shell's terminal as it was (modes, main
// screen, cursor shown), remove the pty link, and exit with 128 + the signal
// or 0.
#include <signal.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>

#include "lines_peer.h"
#include "support/init_string.h"
#include "tmux_session.h"

namespace peripherals::e2e {
namespace {

using test_support::Peer;
namespace fs = std::filesystem;

using support::kInitString;

class ExitPath : public ::testing::Test {
 protected:
  // The binary with its lines, in a shell that records the terminal's modes
  // before and after and the exit status; the binary's pid is the inner
  // shell's, which execs it. One line is a pty linked at "link".
  void launch(const std::string& binary, const std::string& lines) {
    const fs::path& dir = tmux_.dir();
    tmux_.start_recorded(quoted(binary) + " " + lines);
    ASSERT_TRUE(eventually([&] {
      return fs::exists(dir / "link") && !read_file(dir / "pid").empty();
    })) << read_file(dir / "stderr");
  }

  pid_t pid() { return static_cast<pid_t>(std::stoi(read_file(tmux_.dir() / "pid"))); }

  void expect_ended_cleanly(const std::string& status, const std::string& text_on_screen) {
    tmux_.expect_ended_cleanly(status, text_on_screen, "link");
  }

  TmuxSession tmux_;
};

struct SignalCase {
  const char* name;
  int signal_number;
  bool crash;  // sent to the crashable build, which turns it into a SIGSEGV
  int status;
};

// "Hangup: signal 1, exit status 129", where ctest and a failure show it.
void PrintTo(const SignalCase& c, std::ostream* out) {
  *out << c.name << ": signal " << c.signal_number << (c.crash ? " to the crashable build" : "")
       << ", exit status " << c.status;
}

class SignalExit : public ExitPath, public ::testing::WithParamInterface<SignalCase> {};

TEST_P(SignalExit, RestoresTheTerminalRemovesTheLinkAndExitsWith128PlusTheSignal) {
  const SignalCase& c = GetParam();
  launch(c.crash ? DIALTERM_CRASHABLE_BINARY : DIALTERM_BINARY, "--com2 pty:link");
  Peer peer = Peer::open((tmux_.dir() / "link").string());
  ASSERT_TRUE(peer.is_open());
  // The initialisation string has gone out: the program is in its main loop.
  ASSERT_TRUE(eventually([&] { return peer.read() == kInitString; })) << peer.read();
  ASSERT_TRUE(peer.write("on the screen\r\n"));
  ASSERT_TRUE(tmux_.shows("on the screen")) << tmux_.capture();

  ASSERT_EQ(::kill(pid(), c.signal_number), 0);
  expect_ended_cleanly(std::to_string(c.status), "on the screen");
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalExit,
                         ::testing::Values(SignalCase{"Hangup", SIGHUP, false, 128 + SIGHUP},
                                           SignalCase{"Interrupt", SIGINT, false, 128 + SIGINT},
                                           SignalCase{"Quit", SIGQUIT, false, 128 + SIGQUIT},
                                           SignalCase{"Crash", SIGUSR1, true, 128 + SIGSEGV}),
                         [](const auto& info) { return std::string(info.param.name); });

// No UART at the program's port: its two message boxes, one key each, and
// then an ordinary exit that closes the line it did not use.
TEST_F(ExitPath, AFailedStartShowsBothBoxesThenExitsWith0) {
  launch(DIALTERM_BINARY, "--com2 none --com1 pty:link");
  ASSERT_TRUE(tmux_.shows("Error initalizing Port")) << tmux_.capture();
  tmux_.send_keys("Enter");
  ASSERT_TRUE(tmux_.shows("Modem not initialized!")) << tmux_.capture();
  tmux_.send_keys("Enter");
  expect_ended_cleanly("0", "Modem not initialized!");
}

// The terminal itself goes away: the pane is killed, so the binary loses its
// terminal (SIGHUP and EIO on it) and must still end and remove its link.
TEST_F(ExitPath, ClosingTheTerminalEndsTheProgramAndRemovesTheLink) {
  launch(DIALTERM_BINARY, "--com2 pty:link");
  const pid_t program = pid();
  ASSERT_TRUE(tmux_.shows("F10 Main Menu")) << tmux_.capture();
  tmux_.tmux("kill-server");
  EXPECT_TRUE(eventually([&] { return ::kill(program, 0) != 0; }));
  EXPECT_FALSE(fs::is_symlink(tmux_.dir() / "link"));
}

}  // namespace
}  // namespace peripherals::e2e
