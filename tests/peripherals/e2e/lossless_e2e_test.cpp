// The built binary at full speed against a real shell host (socat running
// bash on a pty behind a loopback port): `seq 1 100000` typed on the input
// line arrives whole, the page's last rows exactly the last numbers, over a
// raw TCP line and through the built-in modem.
#include <chrono>
#include <sstream>
#include <string>
#include <vector>

#include "shell_host.h"
#include "tmux_session.h"

namespace peripherals::e2e {
namespace {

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
    tmux_.start_recorded(quoted(DIALTERM_BINARY) + " " + options);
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
