// The display thread on a pseudo-terminal: what the program writes reaches
// the terminal, the terminal's real key sequences reach the keyboard buffer,
// resizes, and the terminal given back as it was on every way out.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "dos/bios.h"
#include "dos/conio.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "peripherals/display/display.h"
#include "peripherals/e2e/display_terminal_peer.h"
#include "peripherals/e2e/display_terminfo.h"
#include "support/environment.h"
#include "support/eventually.h"
#include "support/test_clock.h"

namespace peripherals {
namespace {

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}

termios modes_of(int fd) {
  termios modes{};
  tcgetattr(fd, &modes);
  return modes;
}

class DisplayOnPty : public ::testing::Test {
 protected:
  DisplayOnPty() {
    environment_.set("LC_ALL", "C.UTF-8");
    environment_.unset("LINES");
    environment_.unset("COLUMNS");
  }

  DisplayOptions options() {
    DisplayOptions options;
    options.input_fd = peer.slave();
    options.output_fd = peer.slave();
    options.term = "xterm-256color";
    options.esc_digit_window_ms = 50;
    return options;
  }

  void start(DisplayOptions display_options) {
    display = std::make_unique<Display>(machine, std::move(display_options));
    display->start();
  }
  void start() { start(options()); }

  bool shows(int column, int row, char32_t ch) {
    return peer.wait_until([&] { return peer.cell(column, row).ch == ch; });
  }
  bool shows_text(const std::string& text) {
    return peer.wait_until([&] { return peer.screen_text().find(text) != std::string::npos; });
  }

  // The next count key words, waiting a bounded time for the display thread.
  std::vector<std::uint16_t> take_keys(std::size_t count) {
    std::vector<std::uint16_t> words;
    support::eventually(
        [&] {
          while (words.size() < count) {
            auto word = machine.keyboard().pop();
            if (!word) return false;
            words.push_back(*word);
          }
          return true;
        },
        std::chrono::seconds(10), std::chrono::milliseconds(5));
    return words;
  }

  support::ScopedEnvironment environment_;  // put back after everything else has gone
  support::TestClock clock;
  pc::Machine machine{clock};
  testing::TerminalPeer peer{80, 25};
  std::unique_ptr<Display> display;
};

TEST_F(DisplayOnPty, TerminalKeySequencesArriveAsKeyWords) {
  // The sequences this terminal type sends, from its terminfo entry.
  const struct {
    const char* capability;
    std::uint16_t word;
  } keys[] = {
      {"kf1", pc::key::kF1},      {"kf2", pc::key::kF2},        {"kf3", pc::key::kF3},
      {"kf4", pc::key::kF4},      {"kf5", pc::key::kF5},        {"kf6", pc::key::kF6},
      {"kf7", pc::key::kF7},      {"kf8", pc::key::kF8},        {"kf9", pc::key::kF9},
      {"kf10", pc::key::kF10},    {"kf11", pc::key::kF11},      {"kf12", pc::key::kF12},
      {"kcuu1", pc::key::kUp},    {"kcud1", pc::key::kDown},    {"kcub1", pc::key::kLeft},
      {"kcuf1", pc::key::kRight}, {"khome", pc::key::kHome},    {"kend", pc::key::kEnd},
      {"kpp", pc::key::kPgUp},    {"knp", pc::key::kPgDn},      {"kich1", pc::key::kIns},
      {"kdch1", pc::key::kDel},   {"kbs", pc::key::kBackspace}, {"kcbt", pc::key::kShiftTab},
      {"kent", pc::key::kEnter},
  };
  std::vector<std::string> names;
  for (const auto& key : keys) names.push_back(key.capability);
  const auto sequences = testing::terminfo_strings("xterm-256color", names);
  std::string typed;
  std::vector<std::uint16_t> expected;
  for (const auto& key : keys) {
    typed += sequences.at(key.capability);
    expected.push_back(key.word);
  }
  // What a terminal sends for the rest: Enter, Tab, ^H, a letter, Ctrl+C, é,
  // a character code page 437 lacks, and Esc then a digit.
  typed +=
      "\r\t\x08"
      "a\x03"
      "\xC3\xA9"
      "\xE2\x82\xAC"
      "x\x1b"
      "5";
  expected.insert(expected.end(), {pc::key::kEnter, pc::key::kTab, pc::key::kBackspace, 0x1E61,
                                   0x2E03, 0x0082, 0x2D78, pc::key::kF5});

  start();
  peer.type(typed);
  EXPECT_EQ(take_keys(expected.size()), expected);
  peer.type("\x1b");  // alone: Esc once its window has passed
  EXPECT_EQ(take_keys(1), std::vector<std::uint16_t>{pc::key::kEsc});
}

TEST_F(DisplayOnPty, WhatTheProgramWritesReachesTheTerminal) {
  start();
  pc::VideoMemory& video = machine.video();
  video.set_cell(3, 2, {0xC9, 0x1E});
  ASSERT_TRUE(shows(3, 2, U'╔'));

  // A flood of writes: the terminal ends up with the last of them.
  for (int i = 0; i < 20000; ++i) {
    video.set_cell(i % 80, (i / 80) % 25, {static_cast<std::uint8_t>('A' + i % 26), 0x07});
  }
  const pc::Cell last[] = {{'E', 0x4F}, {'N', 0x4F}, {'D', 0x4F}};
  video.write_run(77, 24, last, 3);
  video.set_cursor(10, 12);
  ASSERT_TRUE(shows(79, 24, U'D'));
  EXPECT_EQ(peer.row_text(24).substr(77), "END");
  // Row 0 last had the pass of writes 18000-18079.
  for (int column = 0; column < 80; ++column) {
    ASSERT_EQ(peer.cell(column, 0).ch, U'A' + (18000 + column) % 26) << "column " << column;
  }
  EXPECT_TRUE(peer.wait_until([&] { return peer.cursor().col == 10 && peer.cursor().row == 12; }));
}

// A terminal whose terminfo entry names other sequences than the ones it
// sends: what ncurses does not know is dropped, never typed.
TEST_F(DisplayOnPty, AKeySequenceNcursesDoesNotKnowNeverReachesTheProgram) {
  DisplayOptions vt100 = options();
  vt100.term = "vt100";
  start(vt100);
  peer.type(
      "\x1b[21~"
      "x"
      "\x1b[1;5P"
      "\x1bOP"
      "y");  // F10, Ctrl+F1 of an xterm; F1 of a vt100
  EXPECT_EQ(take_keys(3), (std::vector<std::uint16_t>{0x2D78, pc::key::kF1, 0x1579}));
}

// Standard input from a file or a pipe: the keys come from the terminal the
// screen is on.
TEST_F(DisplayOnPty, KeysComeFromTheScreensTerminalWhenTheInputIsAnother) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  DisplayOptions piped = options();
  piped.input_fd = pipe_fds[0];
  start(piped);
  ASSERT_EQ(write(pipe_fds[1], "p", 1), 1);
  peer.type("k");
  EXPECT_EQ(take_keys(1), std::vector<std::uint16_t>{0x256B});
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST_F(DisplayOnPty, SuspendGivesTheTerminalBackAndResumeRedrawsItAll) {
  const termios before = modes_of(peer.slave());
  start();
  machine.video().set_cell(0, 0, {'X', 0x1F});
  ASSERT_TRUE(shows(0, 0, U'X'));

  display->suspend();
  peer.sync();
  EXPECT_TRUE(same_modes(modes_of(peer.slave()), before));
  EXPECT_FALSE(peer.alt_screen());
  EXPECT_TRUE(peer.cursor_visible());
  // While stopped the screen is the shell's: what the program writes waits.
  ASSERT_EQ(write(peer.slave(), "$ fg", 4), 4);
  machine.video().set_cell(1, 0, {'Y', 0x1F});
  peer.sync();

  display->resume();
  EXPECT_TRUE(peer.wait_until([&] { return peer.alt_screen(); }));
  EXPECT_TRUE(shows(0, 0, U'X'));
  EXPECT_TRUE(shows(1, 0, U'Y'));
  EXPECT_FALSE(same_modes(modes_of(peer.slave()), before));
  EXPECT_EQ(modes_of(peer.slave()).c_lflag & (ICANON | ECHO), 0u);
}

void echo_keys() {
  pc::cputs("ready");
  while (true) {
    const int key = pc::bioskey(0);
    pc::cprintf(" %04X", key);
  }
}

TEST_F(DisplayOnPty, KeysReachTheProgramAndItsAnswerTheScreen) {
  start();
  machine.power_on();
  machine.launch(echo_keys);
  ASSERT_TRUE(shows_text("ready"));
  peer.type(
      "\x1b"
      "1"
      "z");
  EXPECT_TRUE(shows_text("ready 3B00 2C7A")) << peer.screen_text();
  machine.power_off();
}

std::vector<void (*)(int)> handlers_of(std::initializer_list<int> signals) {
  std::vector<void (*)(int)> handlers;
  for (int signal : signals) {
    struct sigaction action {};
    sigaction(signal, nullptr, &action);
    handlers.push_back(action.sa_handler);
  }
  return handlers;
}

TEST_F(DisplayOnPty, StopGivesTheTerminalBackAsItWas) {
  const termios before = modes_of(peer.slave());
  const auto handlers = handlers_of({SIGINT, SIGTERM, SIGTSTP, SIGWINCH});
  ASSERT_EQ(write(peer.slave(), "$ dialterm", 10), 10);
  peer.sync();
  start();
  machine.video().set_cell(0, 0, {'X', 0x1F});
  ASSERT_TRUE(shows(0, 0, U'X'));
  EXPECT_TRUE(peer.alt_screen());
  // ncurses' own signal handlers are not left in the process.
  EXPECT_EQ(handlers_of({SIGINT, SIGTERM, SIGTSTP}), std::vector<void (*)(int)>(3, SIG_DFL));

  display->stop();
  peer.sync();
  EXPECT_EQ(handlers_of({SIGINT, SIGTERM, SIGTSTP, SIGWINCH}), handlers);
  EXPECT_TRUE(same_modes(modes_of(peer.slave()), before));
  EXPECT_FALSE(peer.alt_screen());
  EXPECT_TRUE(peer.cursor_visible());
  EXPECT_EQ(peer.row_text(0).substr(0, 10), "$ dialterm");
  display->stop();  // twice is harmless
}

TEST_F(DisplayOnPty, EmergencyRestoreGivesTheTerminalBack) {
  const termios before = modes_of(peer.slave());
  start();
  machine.video().set_cell(0, 0, {'X', 0x1F});
  ASSERT_TRUE(shows(0, 0, U'X'));
  EXPECT_TRUE(peer.alt_screen());
  EXPECT_FALSE(same_modes(modes_of(peer.slave()), before));

  Display::emergency_restore();
  peer.sync();
  EXPECT_TRUE(same_modes(modes_of(peer.slave()), before));
  EXPECT_FALSE(peer.alt_screen());
  EXPECT_TRUE(peer.cursor_visible());
}

TEST_F(DisplayOnPty, TerminalThatCannotBeUsedIsReportedAndLeftAlone) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  const termios before = modes_of(peer.slave());
  const struct {
    int output_fd;
    const char* term;
    const char* reason;
  } cases[] = {
      {peer.slave(), "no-such-terminal", "unknown terminal type \"no-such-terminal\""},
      {pipe_fds[1], "xterm-256color", "the output is not a terminal"},
      {peer.slave(), "dumb",
       "TERM=dumb has no cursor addressing (set TERM to your terminal's type"},
  };
  for (const auto& c : cases) {
    DisplayOptions bad = options();
    bad.output_fd = c.output_fd;
    bad.term = c.term;
    Display failing(machine, bad);
    try {
      failing.start();
      ADD_FAILURE() << c.term << " started";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
    }
  }
  peer.sync();
  EXPECT_EQ(peer.bytes_seen(), 0u);
  EXPECT_TRUE(same_modes(modes_of(peer.slave()), before));
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

TEST_F(DisplayOnPty, ResizeBringsANoticeAndThenTheScreenBack) {
  start();
  machine.video().set_cell(79, 24, {'#', 0x07});
  ASSERT_TRUE(shows(79, 24, U'#'));

  peer.resize(60, 20);
  raise(SIGWINCH);
  EXPECT_TRUE(shows_text("80 x 25")) << peer.screen_text();

  peer.resize(80, 25);
  raise(SIGWINCH);
  EXPECT_TRUE(shows(79, 24, U'#')) << peer.screen_text();
}

}  // namespace
}  // namespace peripherals
