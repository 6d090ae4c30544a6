// File transfers with the built binary in tmux: a shell host (socat running
// bash on a pty, over a TCP line) running sz and rz, with a cancel from the
// panel, YMODEM and XMODEM through Alt-U and Alt-D, and busybox telnetd through the built-in modem
// with a file full of CR, NUL and 0xFF both ways. Files arrive byte for byte, no protocol byte
// reaches the page, and the page comes back as it was.
#include <spawn.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "shell_host.h"
#include "tmux_session.h"

extern char** environ;

namespace peripherals::e2e {
namespace {

namespace fs = std::filesystem;

std::string bytes_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string heavy(std::size_t size) {
  static const char kPattern[] = {'\r', '\0', '\xff', '\r', '\n', '\xff', '\xff', '\0', 'q', '\r'};
  std::string bytes;
  while (bytes.size() < size) bytes += kPattern[bytes.size() % sizeof kPattern];
  return bytes;
}

std::string values(std::size_t size) {
  std::string bytes;
  while (bytes.size() < size) bytes += static_cast<char>(bytes.size() * 7 % 256);
  return bytes;
}

bool have(const char* path) { return ::access(path, X_OK) == 0; }

std::vector<std::string> rows_of(const std::string& screen) {
  std::vector<std::string> rows;
  std::istringstream in(screen);
  for (std::string row; std::getline(in, row);) rows.push_back(row);
  return rows;
}

// The row that follows the one that reads `row` (or, with ending, the first
// one that ends with it), or "<none>".
std::string row_after(const std::string& screen, const std::string& row, bool ending = false) {
  const std::vector<std::string> rows = rows_of(screen);
  for (std::size_t i = 0; i + 1 < rows.size(); ++i)
    if (rows[i] == row || (ending && rows[i].ends_with(row))) return rows[i + 1];
  return "<none>";
}

class Transfers : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have("/usr/bin/sz") || !have("/usr/bin/rz"))
      GTEST_SKIP() << "lrzsz is not installed (scripts/install-deps)";
    for (const char* name : {"downloads", "uploads", "host"})
      fs::create_directories(tmux_.dir() / name);
  }
  fs::path dir(const char* name) const { return tmux_.dir() / name; }

  void start(const std::string& options) {
    tmux_.start_recorded(quoted(DIALTERM_BINARY) + " " + options + " --download-dir " +
                         quoted(dir("downloads").string()) + " --upload-dir " +
                         quoted(dir("uploads").string()));
    ASSERT_TRUE(tmux_.shows("F10 Main Menu")) << tmux_.capture();
  }
  void type(const std::string& text) { tmux_.send_keys(quoted(text) + " Enter"); }
  bool eventually_file(const fs::path& path, const std::string& bytes,
                       std::chrono::seconds timeout = std::chrono::seconds(30)) {
    return eventually([&] { return fs::exists(path) && bytes_of(path) == bytes; }, timeout);
  }

  TmuxSession tmux_;
};

TEST_F(Transfers, SzAndRzOnAShellHostOverATcpLine) {
  ShellHost host;
  ASSERT_TRUE(host.ready());
  std::ofstream(dir("host") / "get.bin", std::ios::binary) << values(300000);
  std::ofstream(dir("uploads") / "put.bin", std::ios::binary) << heavy(100000);
  start("--com2 tcp:127.0.0.1:" + std::to_string(host.port()) + " --pace none");
  ASSERT_TRUE(tmux_.shows("host$")) << tmux_.capture();
  type("cd " + dir("host").string());
  type("sz get.bin");
  ASSERT_TRUE(eventually_file(dir("downloads") / "get.bin", values(300000))) << tmux_.capture();
  // No noise: the host's next prompt follows the command line.
  ASSERT_TRUE(eventually([&] { return row_after(tmux_.capture(), "host$sz get.bin") == "host$"; }))
      << tmux_.capture();

  type("rz");
  ASSERT_TRUE(tmux_.shows("Files to send")) << tmux_.capture();
  type("put.bin");
  ASSERT_TRUE(eventually_file(dir("host") / "put.bin", heavy(100000))) << tmux_.capture();
  ASSERT_TRUE(
      eventually([&] { return tmux_.capture().find("Files to send") == std::string::npos; }));
  EXPECT_EQ(tmux_.capture().find("**"), std::string::npos) << tmux_.capture();
}

TEST_F(Transfers, EscCancelsAndThePageComesBackAsItWas) {
  ShellHost host;
  ASSERT_TRUE(host.ready());
  std::ofstream(dir("host") / "big.bin", std::ios::binary) << values(4 << 20);
  start("--com2 tcp:127.0.0.1:" + std::to_string(host.port()) + " --pace 38400");
  ASSERT_TRUE(tmux_.shows("host$")) << tmux_.capture();
  type("cd " + dir("host").string());
  ASSERT_TRUE(eventually([&] { return tmux_.capture().find("host$cd ") != std::string::npos; }));
  type("sz big.bin");
  ASSERT_TRUE(tmux_.shows("ZMODEM download")) << tmux_.capture();
  ASSERT_TRUE(tmux_.shows("Bytes    ")) << tmux_.capture();
  tmux_.send_keys("Escape");
  ASSERT_TRUE(tmux_.shows("Cancel the transfer? (Y/N)")) << tmux_.capture();
  tmux_.send_keys("y");
  ASSERT_TRUE(tmux_.shows("partial file kept")) << tmux_.capture();
  ASSERT_TRUE(eventually([&] {
    return tmux_.capture().find("partial file kept") == std::string::npos;
  })) << tmux_.capture();
  EXPECT_LT(fs::file_size(dir("downloads") / "big.bin"), std::uintmax_t{4} << 20);
  // The host is at its prompt, and nothing of the protocol is shown. The
  // host's prompt after the cancel is shown where it plainly follows the
  // data; glued to it in one read (as a paced line mostly gets it) it is lost
  // rather than shown behind data.
  type("echo still here");
  ASSERT_TRUE(tmux_.shows("still here\nhost$")) << tmux_.capture();
  const std::vector<std::string> rows = rows_of(tmux_.capture());
  for (std::size_t i = 3; i < 24 && i < rows.size(); ++i) {
    if (rows[i] == "host$sz big.bin" || rows[i] == "host$" || rows[i] == "host$echo still here" ||
        rows[i] == "echo still here" || rows[i] == "still here")
      continue;
    EXPECT_EQ(rows[i], "") << "row " << i + 1 << "\n" << tmux_.capture();
  }
}

TEST_F(Transfers, AltUAndAltDWithYmodemAndXmodem) {
  ShellHost host;
  ASSERT_TRUE(host.ready());
  std::ofstream(dir("uploads") / "batch.bin", std::ios::binary) << heavy(20000);
  std::ofstream(dir("host") / "x.bin", std::ios::binary) << values(12800);
  start("--com2 tcp:127.0.0.1:" + std::to_string(host.port()) + " --pace none");
  ASSERT_TRUE(tmux_.shows("host$")) << tmux_.capture();
  type("cd " + dir("host").string() + " && mkdir in && cd in");
  type("rb");
  ASSERT_TRUE(tmux_.shows("rb waiting to receive.")) << tmux_.capture();
  tmux_.send_keys("M-u");
  ASSERT_TRUE(tmux_.shows("Y  YMODEM")) << tmux_.capture();
  tmux_.send_keys("y");
  ASSERT_TRUE(tmux_.shows("Files to send")) << tmux_.capture();
  type("batch.bin");
  // On a loaded machine rb on its tty loses blocks now and then (it empties
  // its input after each request for a header) and asks for them again
  // after 6 to 11 s: the file and the end of the batch may come that late.
  ASSERT_TRUE(eventually_file(dir("host") / "in" / "batch.bin", heavy(20000),
                              std::chrono::seconds(60)))
      << tmux_.capture();
  ASSERT_TRUE(eventually(
      [&] { return tmux_.capture().find("YMODEM upload") == std::string::npos; },
      std::chrono::seconds(30)))
      << tmux_.capture();

  // The host's rb has ended and its shell is back: only then does a typed
  // line go to the shell.
  ASSERT_TRUE(eventually(
      [&] {
        const std::string screen = tmux_.capture();
        const std::size_t rb = screen.find("rb waiting to receive.");
        return rb != std::string::npos && screen.find("host$", rb) != std::string::npos;
      },
      std::chrono::seconds(15)))
      << tmux_.capture();
  type("cd .. && sx x.bin");
  ASSERT_TRUE(tmux_.shows("host$cd .. && sx x.bin")) << tmux_.capture();
  ASSERT_TRUE(tmux_.shows("Give your local XMODEM receive command now.")) << tmux_.capture();
  tmux_.send_keys("M-d");
  // With auto-start on, ZMODEM starts by itself and is not offered.
  ASSERT_TRUE(tmux_.shows("X  XMODEM")) << tmux_.capture();
  EXPECT_EQ(tmux_.capture().find("Z  ZMODEM"), std::string::npos) << tmux_.capture();
  tmux_.send_keys("x");
  ASSERT_TRUE(tmux_.shows("Save as")) << tmux_.capture();
  type("got.bin");
  // XMODEM fills the last 128-byte block; 12800 bytes fill their blocks exactly.
  ASSERT_TRUE(eventually_file(dir("downloads") / "got.bin", values(12800))) << tmux_.capture();
}

// busybox telnetd on a free port, its login a shell in the host directory.
class Telnetd {
 public:
  Telnetd(const fs::path& login) : port_(free_port()) {
    const std::string port = std::to_string(port_);
    const std::string script = login.string();
    const char* argv[] = {"busybox", "telnetd",    "-F", "-K",           "-b",   "127.0.0.1",
                          "-p",      port.c_str(), "-l", script.c_str(), nullptr};
    if (posix_spawn(&pid_, "/usr/bin/busybox", nullptr, nullptr, const_cast<char**>(argv),
                    environ) != 0)
      pid_ = -1;
  }
  ~Telnetd() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  bool ready() const {
    return pid_ > 0 && support::eventually([&] { return accepts(port_); }, std::chrono::seconds(5),
                                           std::chrono::milliseconds(50));
  }
  std::uint16_t port() const { return port_; }

 private:
  std::uint16_t port_;
  pid_t pid_ = -1;
};

TEST_F(Transfers, BothWaysThroughTheModemAndBusyboxTelnetd) {
  if (!have("/usr/bin/busybox")) GTEST_SKIP() << "busybox is not installed (scripts/install-deps)";
  const fs::path login = tmux_.dir() / "login.sh";
  std::ofstream(login) << "#!/bin/sh\ncd " << quoted(dir("host").string())
                       << " && exec env PS1='host$ ' TERM=dumb bash --norc --noprofile -i\n";
  fs::permissions(login, fs::perms::owner_all);
  Telnetd telnetd(login);
  ASSERT_TRUE(telnetd.ready());
  std::ofstream(dir("host") / "down.bin", std::ios::binary) << heavy(60000);
  std::ofstream(dir("uploads") / "up.bin", std::ios::binary) << heavy(50000);
  start("--pace none");
  type("ATDT127.0.0.1:" + std::to_string(telnetd.port()));
  ASSERT_TRUE(tmux_.shows("host$")) << tmux_.capture();
  type("sz down.bin");
  ASSERT_TRUE(eventually_file(dir("downloads") / "down.bin", heavy(60000)))
      << tmux_.capture()
      << run("ls -la " + quoted(dir("downloads").string()) + "; cmp " +
             quoted((dir("downloads") / "down.bin").string()) + " " +
             quoted((dir("host") / "down.bin").string()));
  // The file is whole before the transfer has ended (the last frames, the
  // summary): a user types on once the host's prompt is back. Now and then
  // busybox telnetd passes the last two bytes of our WONT ECHO (0xFC, ^A) to
  // its pty, which echoes them ahead of the first prompt (a hex-dumping proxy
  // shows what we send is whole), so that row is matched by its end.
  ASSERT_TRUE(eventually([&] {
    return row_after(tmux_.capture(), "host$ sz down.bin", true) == "host$";
  })) << tmux_.capture();
  type("rz");
  ASSERT_TRUE(tmux_.shows("Files to send")) << tmux_.capture();
  type("up.bin");
  ASSERT_TRUE(eventually_file(dir("host") / "up.bin", heavy(50000))) << tmux_.capture();
}

}  // namespace
}  // namespace peripherals::e2e
