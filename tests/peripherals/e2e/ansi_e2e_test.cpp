// The built binary with --ansi in tmux, on a pty whose other side the test
// holds or gives to a bash host: a screen drawn with CUP, ED, EL and SGR
// lands on the page cell for cell in its colours, a cursor position query
// is answered on the line, and a bash prompt with colours and ls --color
// show no stray characters and no blank rows.
#include <filesystem>
#include <fstream>

#include "peripherals/e2e/lines_peer.h"
#include "shell_host.h"
#include "support/init_string.h"
#include "tmux_session.h"

namespace peripherals::e2e {
namespace {

using test_support::Peer;
namespace fs = std::filesystem;

using support::kInitString;

std::string row_of(const std::string& screen, int row) {
  std::size_t start = 0;
  for (int i = 1; i < row && start != std::string::npos; ++i) {
    start = screen.find('\n', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos) return "";
  return screen.substr(start, screen.find('\n', start) - start);
}

class AnsiInTmux : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path& dir = tmux_.dir();
    tmux_.start_recorded(quoted(DIALTERM_BINARY) + " --ansi --com2 pty:com2");
    ASSERT_TRUE(eventually([&] { return fs::exists(dir / "com2"); })) << read_file(dir / "stderr");
  }

  TmuxSession tmux_;
};

TEST_F(AnsiInTmux, ADrawnScreenLandsCellForCellAndTheCursorQueryIsAnswered) {
  Peer peer = Peer::open((tmux_.dir() / "com2").string());
  ASSERT_TRUE(peer.is_open());
  ASSERT_TRUE(eventually([&] { return peer.read() == kInitString; })) << peer.read();

  ASSERT_TRUE(
      peer.write("\x1b[0;37;44m\x1b[2J\x1b[2;3H\x1b[1;33mTITLE\x1b[0;44m"
                 "\x1b[5;10H\x1b[31;47mBOX\x1b[0m\x1b[7;1Hxxxxxxxx\x1b[7;4H\x1b[K"
                 "\x1b[22;70Hend\x1b[10;20H\x1b[6n"));
  ASSERT_TRUE(eventually([&] { return peer.read().size() > std::string(kInitString).size(); }));
  EXPECT_TRUE(eventually([&] { return peer.read() == std::string(kInitString) + "\x1b[10;20R"; }))
      << peer.read();

  ASSERT_TRUE(tmux_.shows("end")) << tmux_.capture();
  const std::string screen = tmux_.capture();
  EXPECT_EQ(row_of(screen, 2), "  TITLE");
  EXPECT_EQ(row_of(screen, 5), "         BOX");
  EXPECT_EQ(row_of(screen, 7), "xxx");
  EXPECT_EQ(row_of(screen, 22), std::string(69, ' ') + "end");
  for (int row : {1, 3, 4, 6, 8, 21}) EXPECT_EQ(row_of(screen, row), "") << row;
  // Colours as the renderer gives them to tmux's 8-colour terminal: bright
  // as bold.
  const std::string coloured = tmux_.tmux("capture-pane -p -e -t e2e");
  EXPECT_NE(row_of(coloured, 1).find("\x1b[37m\x1b[44m"), std::string::npos) << row_of(coloured, 1);
  EXPECT_NE(row_of(coloured, 2).find("\x1b[1m\x1b[33mTITLE"), std::string::npos)
      << row_of(coloured, 2);
  EXPECT_NE(row_of(coloured, 5).find("\x1b[31m\x1b[47mBOX"), std::string::npos)
      << row_of(coloured, 5);
}

TEST_F(AnsiInTmux, ABashHostsColouredPromptAndLsShowNoStrayCharacters) {
  const fs::path& dir = tmux_.dir();
  fs::create_directory(dir / "files");
  fs::create_directory(dir / "files" / "adir");
  std::ofstream(dir / "files" / "arun") << "#!/bin/sh\n";
  fs::permissions(dir / "files" / "arun", fs::perms::owner_all);
  // bash 5.1 and later also send ESC [ ? 2004 h and l around each command line.
  ShellHost host(dir / "com2", dir / "files", "ansi", "\\[\\e[1;32m\\]host\\[\\e[0m\\]:\\W\\$ ");
  ASSERT_TRUE(tmux_.shows("host:files")) << tmux_.capture();
  tmux_.send_keys("'ls --color=always' Enter");
  ASSERT_TRUE(tmux_.shows("arun")) << tmux_.capture();
  ASSERT_TRUE(eventually([&] {
    const std::string screen = tmux_.capture();
    return screen.find("host:files", screen.find("arun")) != std::string::npos;
  })) << tmux_.capture();

  const std::string screen = tmux_.capture();
  // The pty's CR CR LF ends each line once: no blank row between the first
  // line and the last prompt.
  const std::size_t first = screen.find_first_not_of("\n");
  const std::size_t last = screen.find("host:files", screen.find("arun"));
  EXPECT_EQ(screen.substr(first, last - first).find("\n\n"), std::string::npos) << screen;
  for (const char* stray : {"\u2190", "[?2004", "[0m", "[01;", "[1;32m", "32m"}) {
    EXPECT_EQ(screen.find(stray), std::string::npos) << stray << " in\n" << screen;
  }
  const std::string coloured = tmux_.tmux("capture-pane -p -e -t e2e");
  EXPECT_NE(coloured.find("\x1b[1m\x1b[32mhost"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("\x1b[1m\x1b[34madir"), std::string::npos) << coloured;
  EXPECT_NE(coloured.find("\x1b[1m\x1b[32marun"), std::string::npos) << coloured;
}

}  // namespace
}  // namespace peripherals::e2e
