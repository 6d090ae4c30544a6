// The built binary as a job of an interactive shell in tmux: stopped with
// SIGTSTP (what Ctrl+Z does in a shell) or SIGSTOP, continued with fg or in
// the background, and ended by a signal in each of these states. The
// terminal goes back to the shell while the program is stopped and comes
// back whole (raw modes, keypad, alternate screen, every cell) when it is the
// program's again; Ctrl+Z typed into the program stays a key.
#include <fcntl.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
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
using namespace std::chrono_literals;

using support::kInitString;
// How soon a terminating signal must end the program, whatever its state;
// a TSan build sleeps a second more in _exit, gathering its reports.
#ifdef __SANITIZE_THREAD__
constexpr auto kEndWithin = 2000ms;
#else
constexpr auto kEndWithin = 1000ms;
#endif

class JobControl : public ::testing::Test {
 protected:
  // bash with job control in the pane, dialterm started from it as a job.
  void SetUp() override {
    const fs::path& dir = tmux_.dir();
    tmux_.start("cd " + quoted(dir.string()) +
                " && exec env PS1='$ ' HISTFILE=/dev/null bash --norc --noprofile -i");
    type_line("env LANG=C.UTF-8 " + quoted(DIALTERM_BINARY) + " --com2 pty:link 2>stderr");
    ASSERT_TRUE(eventually([&] { return fs::exists(dir / "link"); })) << tmux_.capture();
    peer_.emplace(Peer::open((dir / "link").string()));
    ASSERT_TRUE(eventually([&] { return peer_->read() == kInitString; })) << peer_->read();
    ASSERT_TRUE(peer_->write("on the page\r\n"));
    ASSERT_TRUE(tmux_.shows("on the page")) << tmux_.capture();
    // The job's one process: env, which became dialterm, the shell's child.
    std::string shell = tmux_.format("#{pane_pid}");
    shell.pop_back();
    pid_ = std::stoi(read_file("/proc/" + shell + "/task/" + shell + "/children"));
  }

  void type_line(const std::string& text) {
    tmux_.send_keys("-l " + quoted(text));
    tmux_.send_keys("Enter");
  }

  // The process's state letter: R, S, T (stopped), Z; 0 once it is gone.
  char state() const {
    const std::string stat = read_file("/proc/" + std::to_string(pid_) + "/stat");
    const std::size_t end = stat.rfind(')');
    return end == std::string::npos || end + 2 >= stat.size() ? 0 : stat[end + 2];
  }
  bool ended_within(std::chrono::milliseconds limit) const {
    return eventually([&] { return state() == 0 || state() == 'Z'; }, limit);
  }

  termios pane_modes() const {
    termios modes{};
    std::string tty = tmux_.format("#{pane_tty}");
    tty.pop_back();
    const int fd = ::open(tty.c_str(), O_RDONLY | O_NOCTTY);
    tcgetattr(fd, &modes);
    ::close(fd);
    return modes;
  }
  std::string flags() const {
    return tmux_.format("#{alternate_on} #{cursor_flag} #{keypad_flag}");
  }

  // The shell has the terminal as the program found it.
  void expect_given_back() {
    EXPECT_TRUE(eventually([&] { return state() == 'T'; })) << state();
    EXPECT_TRUE(tmux_.shows("Stopped")) << tmux_.capture();
    EXPECT_EQ(flags(), "0 1 0\n");
    EXPECT_EQ(tmux_.capture().find("on the page"), std::string::npos) << tmux_.capture();
  }

  // The program has the terminal again: raw, keypad on, alternate screen,
  // and its whole screen drawn over what the shell wrote.
  void expect_taken_back() {
    EXPECT_TRUE(eventually([&] {
      const std::string screen = tmux_.capture();
      return flags() == "1 1 1\n" && (pane_modes().c_lflag & (ICANON | ECHO | ISIG)) == 0 &&
             screen.find("Stopped") == std::string::npos &&
             screen.find("on the page") != std::string::npos &&
             screen.find("F10 Main Menu") != std::string::npos;
    })) << flags()
        << tmux_.capture();
  }

  void end_with_hangup() {
    ASSERT_EQ(::kill(pid_, SIGHUP), 0);
    EXPECT_TRUE(ended_within(kEndWithin)) << state();
    EXPECT_TRUE(eventually([&] { return !fs::is_symlink(tmux_.dir() / "link"); }));
  }

  TmuxSession tmux_;
  std::optional<Peer> peer_;
  pid_t pid_ = 0;
};

TEST_F(JobControl, SigtstpGivesTheTerminalBackAndFgTakesItAgain) {
  ASSERT_EQ(::kill(pid_, SIGTSTP), 0);
  expect_given_back();
  type_line("echo typed to the shell");
  ASSERT_TRUE(tmux_.shows("typed to the shell")) << tmux_.capture();

  type_line("fg");
  expect_taken_back();
  // Keys reach the program, Ctrl+Z among them: it is a key, not a stop.
  tmux_.send_keys("a b c C-z");
  EXPECT_TRUE(tmux_.shows("abc\u2192")) << tmux_.capture();
  EXPECT_NE(state(), 'T');

  end_with_hangup();
  type_line("echo status $?");
  EXPECT_TRUE(tmux_.shows("status 129")) << tmux_.capture();
  EXPECT_EQ(flags(), "0 1 0\n");
}

// SIGSTOP gives the program no warning: the shell takes the terminal as it
// is. Continued in the background, the program leaves it to the shell; fg
// (which sends no signal to a job that runs) gives it back.
TEST_F(JobControl, AfterSigstopAndAContinueInTheBackgroundFgTakesTheTerminalBack) {
  ASSERT_EQ(::kill(pid_, SIGSTOP), 0);
  ASSERT_TRUE(tmux_.shows("Stopped")) << tmux_.capture();
  ASSERT_EQ(::kill(pid_, SIGCONT), 0);
  ASSERT_TRUE(eventually([&] { return state() == 'S' || state() == 'R'; })) << state();
  type_line("echo the shell has it");
  ASSERT_TRUE(tmux_.shows("the shell has it")) << tmux_.capture();

  type_line("fg");
  expect_taken_back();
  end_with_hangup();
}

struct EndCase {
  const char* name;
  int stop_signal;
  bool continue_first;  // SIGCONT before the terminating signal, else after
};

void PrintTo(const EndCase& c, std::ostream* os) { *os << c.name; }

class JobControlEnd : public JobControl, public ::testing::WithParamInterface<EndCase> {};

// A terminating signal ends a stopped program as soon as it is continued (a
// shell that exits sends SIGHUP and SIGCONT), and one continued in the
// background at once; the terminal is the shell's and is left to it.
TEST_P(JobControlEnd, ATerminatingSignalEndsTheProgramWithinASecond) {
  const EndCase& c = GetParam();
  ASSERT_EQ(::kill(pid_, c.stop_signal), 0);
  ASSERT_TRUE(tmux_.shows("Stopped")) << tmux_.capture();
  ASSERT_TRUE(eventually([&] { return state() == 'T'; })) << state();
  if (c.continue_first) {
    ASSERT_EQ(::kill(pid_, SIGCONT), 0);
    ASSERT_TRUE(eventually([&] { return state() != 'T'; })) << state();
    ASSERT_EQ(::kill(pid_, SIGHUP), 0);
  } else {
    ASSERT_EQ(::kill(pid_, SIGHUP), 0);
    ASSERT_EQ(::kill(pid_, SIGCONT), 0);
  }
  EXPECT_TRUE(ended_within(kEndWithin)) << state();
  EXPECT_TRUE(eventually([&] { return !fs::is_symlink(tmux_.dir() / "link"); }));
  type_line("echo still the shell's");
  EXPECT_TRUE(tmux_.shows("still the shell's")) << tmux_.capture();
}

INSTANTIATE_TEST_SUITE_P(
    States, JobControlEnd,
    ::testing::Values(EndCase{"StoppedBySigtstp", SIGTSTP, false},
                      EndCase{"StoppedBySigstop", SIGSTOP, false},
                      EndCase{"SigtstpThenRunningInTheBackground", SIGTSTP, true},
                      EndCase{"SigstopThenRunningInTheBackground", SIGSTOP, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace peripherals::e2e
