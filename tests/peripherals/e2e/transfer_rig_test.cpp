// File transfers on the rig, with the test clock and a real lrzsz on the
// host's side of a socket pair: what arrives is what was sent, the program
// sees only the host's text around a transfer, a paced line keeps its rate,
// a cancel leaves the host at its prompt, a lost "OO" ends the transfer
// within about a second, and a YMODEM receiver that lost the end of the
// batch gets it when it asks again.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "dos/conio.h"
#include "pc/machine.h"
#include "peripherals/lines/stream_line.h"
#include "peripherals/transfer/desk.h"
#include "peripherals/transfer/transfer_line.h"
#include "support/driver.h"
#include "support/eventually.h"

namespace peripherals::transfer {
namespace {

namespace fs = std::filesystem;
using support::g_driver;

bool have_lrzsz() {
  return ::access("/usr/bin/sz", X_OK) == 0 && ::access("/usr/bin/rz", X_OK) == 0;
}

// Our end of the socket pair as the line.
class SocketPairLine final : public DescriptorLine {
 public:
  explicit SocketPairLine(int fd) : fd_(fd) {}

 protected:
  asio::posix::stream_descriptor make_stream(asio::io_context& io) override {
    return asio::posix::stream_descriptor(io, fd_);
  }

 private:
  int fd_;
};

// A fresh directory, gone with the test.
struct TempDir {
  fs::path path;
  TempDir() {
    char name[] = "/tmp/dialterm-transfer-XXXXXX";
    path = ::mkdtemp(name);
  }
  ~TempDir() {
    std::error_code ignored;  // never throw from here: a child may still be writing
    fs::remove_all(path, ignored);
  }
};

std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

void write_file(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string all_byte_values() {
  std::string bytes;
  for (int round = 0; round < 64; ++round)
    for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  return bytes;
}

std::string cr_nul_ff_heavy(std::size_t size) {
  static const char kPattern[] = {'\r', '\0', '\xff', '\r', '\n', '\xff', '\xff', '\0', 'x', '\r'};
  std::string bytes;
  while (bytes.size() < size) bytes += kPattern[bytes.size() % sizeof kPattern];
  return bytes;
}

// The host: a shell command on its end of the socket pair, in its directory.
class Host {
 public:
  // extra_fd: one more descriptor for the command, as its descriptor 3.
  Host(int fd, const fs::path& directory, const std::string& command, int extra_fd = -1) {
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(fd, 0);
      ::dup2(fd, 1);
      if (extra_fd >= 0) ::dup2(extra_fd, 3);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      if (::chdir(directory.c_str()) != 0) ::_exit(126);
      sigset_t none;
      sigemptyset(&none);
      ::sigprocmask(SIG_SETMASK, &none, nullptr);
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(fd);
  }
  ~Host() {
    if (pid_ > 0 && !done()) ::kill(pid_, SIGKILL);
    if (pid_ > 0) ::waitpid(pid_, nullptr, 0);
  }
  bool done() {
    if (reaped_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
      reaped_ = true;
      status_ = status;
    }
    return reaped_;
  }
  int status() const { return status_; }

 private:
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = -1;
};

// The program: the driver's handler takes what the UART receives, and the
// CPU writes it to the screen, until a key.
void show_what_arrives() {
  support::open_port();
  std::size_t shown = 0;
  while (!pc::kbhit()) {
    pc::disable();
    const std::string fresh = g_driver.received.substr(shown);
    shown = g_driver.received.size();
    pc::enable();
    for (char ch : fresh) pc::putch(static_cast<unsigned char>(ch));
  }
  pc::getch();
}

// The line, the desk and the machine, with the program running.
struct Bench {
  TempDir downloads;
  TempDir uploads;
  TempDir host_dir;
  int fds[2] = {-1, -1};
  Desk desk;
  std::unique_ptr<TransferLine> line;
  std::unique_ptr<support::Rig> rig;

  explicit Bench(bool paced, std::uint32_t bps = 0)
      : desk(TransferOptions{.download_dir = downloads.path.string(),
                             .upload_dir = uploads.path.string()}) {
    g_driver.clear();
    ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    line = std::make_unique<TransferLine>(std::make_unique<SocketPairLine>(fds[0]), "COM1", desk,
                                          paced, bps, true);
    rig = std::make_unique<support::Rig>(support::RigOptions{
        .machine = {.pace = paced, .pace_bps = bps}, .lines = {{support::kBase, line.get()}}});
    rig->run(show_what_arrives);
  }
  ~Bench() {
    rig->key(0x1C0D);
    rig.reset();
  }
  // The host's end, for a Host.
  int host_fd() { return fds[1]; }

  // Moves the machine's clock on in steps, real time passing for the
  // processes between them, until done() or the steps run out.
  bool run_until(const std::function<bool()>& done, std::uint64_t step_us = 10'000,
                 std::chrono::seconds limit = std::chrono::seconds(30)) {
    return support::eventually(
        [&] {
          if (done()) return true;
          rig->clock().advance_us(step_us);
          return false;
        },
        limit, std::chrono::milliseconds(1));
  }
  std::string screen() {
    std::string text;
    for (int row = 1; row <= 25; ++row) {
      std::string line_text = rig->row_text(row);
      line_text.erase(line_text.find_last_not_of(' ') + 1);
      text += line_text + "\n";
    }
    return text;
  }
  // The screen may be read at any time; what the handler took only once the
  // machine is idle, with the host done.
  bool shows(const std::string& text) { return screen().find(text) != std::string::npos; }
  std::string received() {
    rig->idle();
    return g_driver.received;
  }
  void key(std::uint16_t word) { desk.key(word); }
  void type(const std::string& text) {
    for (char ch : text) desk.key(static_cast<std::uint8_t>(ch));
  }
};

constexpr std::uint16_t kEsc = 0x011B;
constexpr std::uint16_t kEnter = 0x1C0D;

std::string without_blank_lines(const std::string& screen) {
  std::string out;
  std::istringstream lines(screen);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) out += line + "\n";
  return out;
}

TEST(TransferOnTheRig, DownloadsArriveWholeAndOnlyTheHostsTextIsShown) {
  if (!have_lrzsz()) GTEST_SKIP() << "lrzsz is not installed (scripts/install-deps)";
  Bench bench(false);
  write_file(bench.host_dir.path / "values.bin", all_byte_values());
  write_file(bench.host_dir.path / "heavy.bin", cr_nul_ff_heavy(40000));
  Host host(bench.host_fd(), bench.host_dir.path,
            "printf 'before\\r\\n'; sz -q values.bin heavy.bin; printf 'after\\r\\n'");
  ASSERT_TRUE(bench.run_until([&] { return host.done() && bench.shows("after"); }));
  EXPECT_EQ(read_file(bench.downloads.path / "values.bin"), all_byte_values());
  EXPECT_EQ(read_file(bench.downloads.path / "heavy.bin"), cr_nul_ff_heavy(40000));
  // Not one byte of the protocol reached the program.
  EXPECT_EQ(bench.received(), "before\r\nafter\r\n");
  bench.run_until([&] { return false; }, 100'000, std::chrono::seconds(0));
  // The summary, then the page as the program left it.
  bench.rig->clock().advance_us(Desk::kSummaryUs + 100'000);
  EXPECT_FALSE(bench.desk.panel().shown);
  EXPECT_EQ(without_blank_lines(bench.screen()), "before\nafter\n");
}

TEST(TransferOnTheRig, UploadsWhatTheHostsRzAskedFor) {
  if (!have_lrzsz()) GTEST_SKIP() << "lrzsz is not installed (scripts/install-deps)";
  Bench bench(false);
  write_file(bench.uploads.path / "one.bin", cr_nul_ff_heavy(30000));
  write_file(bench.uploads.path / "two.bin", all_byte_values());
  Host host(bench.host_fd(), bench.host_dir.path, "rz -q; printf 'done\\r\\n'");
  // The host's ZRINIT brings the prompt for names at once.
  ASSERT_TRUE(bench.run_until([&] { return bench.desk.panel().input; }));
  bench.type("one.bin missing.bin");
  bench.key(kEnter);
  ASSERT_TRUE(bench.run_until([&] {
    const PanelModel panel = bench.desk.panel();
    return panel.lines.size() > 1 &&
           panel.lines[panel.lines.size() - 2] == "No such file: missing.bin";
  }));
  for (std::size_t i = 0; i < std::string("missing.bin").size(); ++i) bench.key(0x0E08);
  bench.type("two.bin");
  bench.key(kEnter);
  ASSERT_TRUE(bench.run_until([&] { return host.done() && bench.shows("done"); }));
  EXPECT_EQ(read_file(bench.host_dir.path / "one.bin"), cr_nul_ff_heavy(30000));
  EXPECT_EQ(read_file(bench.host_dir.path / "two.bin"), all_byte_values());
  EXPECT_EQ(bench.received(), "done\r\n");
}

TEST(TransferOnTheRig, AnUploadStartedWhileTheScreenIsBehindStillHearsTheHost) {
  if (!have_lrzsz()) GTEST_SKIP() << "lrzsz is not installed (scripts/install-deps)";
  // At 2400 bps the UART holds a second of the host's text, so a host that
  // sends more at once has the line waiting for the program when the user
  // starts the upload: the host's rb, behind that text, must still be heard.
  Bench bench(true, 2400);
  write_file(bench.uploads.path / "one.bin", cr_nul_ff_heavy(300));
  Host host(bench.host_fd(), bench.host_dir.path,
            "head -c 3000 /dev/zero | tr '\\0' x; rb -q; printf 'done\\r\\n'");
  ASSERT_TRUE(bench.run_until([&] { return bench.shows("xxxx"); }, 5'000));
  bench.key(Desk::kAltU);
  bench.key('y');
  bench.type("one.bin");
  bench.key(kEnter);
  ASSERT_TRUE(bench.run_until([&] { return host.done(); }, 10'000, std::chrono::seconds(60)))
      << bench.screen();
  EXPECT_EQ(read_file(bench.host_dir.path / "one.bin"), cr_nul_ff_heavy(300));
}

// A YMODEM receiver on the host's end that loses the sender's end of batch
// once, as rb on a tty does when the block comes before it has emptied its
// input, and asks for it again after its own wait.
class ForgetfulReceiver {
 public:
  explicit ForgetfulReceiver(int fd) : fd_(fd), thread_([this] { run(); }) {}
  ~ForgetfulReceiver() {
    begun_ = true;
    if (next_ == kWait) next_ = kLeave;
    thread_.join();
    ::close(fd_);
  }
  // Starts asking for a file: once the upload has the line, so that no
  // request reaches the program.
  void begin() { begun_ = true; }
  bool lost_the_end() const { return lost_the_end_.load(); }
  void ask_again() { next_ = kAskAgain; }
  bool done() const { return done_.load(); }
  std::string file() const { return done_.load() ? file_ : std::string(); }

 private:
  // One block, or an EOT; empty after wait of nothing.
  std::string frame(std::chrono::seconds wait = std::chrono::seconds(20)) {
    std::string bytes;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < deadline) {
      const std::size_t want = bytes.empty()     ? 1
                               : bytes[0] == 1   ? 133
                               : bytes[0] == 2   ? 1029
                                                 : 1;
      if (bytes.size() == want) return bytes;
      pollfd readable{fd_, POLLIN, 0};
      if (::poll(&readable, 1, 50) <= 0) continue;
      char buffer[1029];
      const ssize_t got = ::read(fd_, buffer, want - bytes.size());
      if (got <= 0) return {};
      bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return {};
  }
  void say(const std::string& bytes) {
    [[maybe_unused]] ssize_t ignored = ::write(fd_, bytes.data(), bytes.size());
  }
  static bool end_of_batch(const std::string& block) {
    return block.size() == 133 && block[1] == 0 && block[3] == 0;
  }
  void run() {
    while (!begun_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Asking, as a receiver does, until the sender starts.
    std::string header;
    for (int asked = 0; asked < 20 && header.empty() && next_ != kLeave; ++asked) {
      say("C");
      header = frame(std::chrono::seconds(1));
    }
    if (header.size() != 133) return;
    const std::size_t size = std::stoul(header.substr(3 + std::strlen(header.c_str() + 3) + 1));
    say("\x06" "C");
    std::string data;
    for (std::string block = frame(); block != "\x04"; block = frame()) {
      if (block.size() < 133) return;
      data += block.substr(3, block.size() - 5);
      say("\x06");
    }
    say("\x06" "C");
    if (!end_of_batch(frame())) return;
    lost_the_end_ = true;
    while (next_ == kWait) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (next_ == kLeave) return;
    say("C");
    if (!end_of_batch(frame())) return;
    say("\x06" "done\r\n");
    file_ = data.substr(0, size);
    done_ = true;
  }

  int fd_;
  std::atomic<bool> begun_{false};
  std::atomic<bool> lost_the_end_{false};
  enum Next { kWait, kAskAgain, kLeave };
  std::atomic<Next> next_{kWait};
  std::atomic<bool> done_{false};
  std::string file_;
  std::jthread thread_;
};

// A YMODEM upload of one.bin to a receiver that loses the end of the batch.
class LostEndOfBatchOnTheRig : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_lrzsz()) GTEST_SKIP() << "lrzsz is not installed (scripts/install-deps)";
  }
  // Up to the moment the end of the batch is lost.
  void upload(const std::string& bytes) {
    write_file(bench_.uploads.path / "one.bin", bytes);
    bench_.key(Desk::kAltU);
    bench_.key('y');
    bench_.type("one.bin");
    bench_.key(kEnter);
    ASSERT_TRUE(bench_.run_until([&] { return bench_.line->busy(); }));
    receiver_.begin();
    ASSERT_TRUE(bench_.run_until([&] { return receiver_.lost_the_end(); }));
  }
  // The summary says the file went whole.
  void expect_sent() {
    const PanelModel panel = bench_.desk.panel();
    ASSERT_FALSE(panel.lines.empty());
    EXPECT_EQ(panel.lines[0].rfind("Sent one.bin, ", 0), 0u) << panel.lines[0];
  }

  Bench bench_{false};
  ForgetfulReceiver receiver_{bench_.host_fd()};
};

TEST_F(LostEndOfBatchOnTheRig, ComesAgainWhenTheReceiverAsksAgain) {
  ASSERT_NO_FATAL_FAILURE(upload(cr_nul_ff_heavy(3000)));
  // The receiver asks again after its own wait (rb's is about 11 s).
  bench_.rig->clock().advance_us(12'000'000);
  bench_.rig->idle();
  receiver_.ask_again();
  ASSERT_TRUE(bench_.run_until([&] { return receiver_.done() && !bench_.line->busy(); }));
  EXPECT_EQ(receiver_.file(), cr_nul_ff_heavy(3000));
  expect_sent();
  bench_.run_until([&] { return bench_.shows("done"); });
  EXPECT_EQ(bench_.received(), "done\r\n");
}

TEST_F(LostEndOfBatchOnTheRig, IsWaitedForNoLongerThanTheBoundWhenTheReceiverSaysNothing) {
  ASSERT_NO_FATAL_FAILURE(upload(cr_nul_ff_heavy(300)));
  bench_.rig->clock().advance_us(TransferLine::kBatchEndAckUs);
  ASSERT_TRUE(bench_.run_until([&] { return !bench_.line->busy(); }, 1'000));
  expect_sent();
}

TEST(TransferOnTheRig, APacedLineKeepsItsRate) {
  if (!have_lrzsz()) GTEST_SKIP() << "lrzsz is not installed (scripts/install-deps)";
  Bench bench(true, 2400);
  const std::string file = all_byte_values().substr(0, 2048);
  write_file(bench.host_dir.path / "small.bin", file);
  Host host(bench.host_fd(), bench.host_dir.path, "printf 'go\\r\\n'; sz -q small.bin");
  std::uint64_t started_us = 0;
  ASSERT_TRUE(bench.run_until(
      [&] {
        if (!started_us && bench.line->busy()) started_us = bench.rig->clock().now_us();
        return started_us && !bench.line->busy();
      },
      5'000, std::chrono::seconds(60)));
  const std::uint64_t took_us = bench.rig->clock().now_us() - started_us;
  EXPECT_EQ(read_file(bench.downloads.path / "small.bin"), file);
  // 2 KiB of data at 240 characters a second, framing aside.
  EXPECT_GE(took_us, 2048ull * 10 * 1'000'000 / 2400);
  EXPECT_LT(took_us, 2 * 2048ull * 10 * 1'000'000 / 2400);
}

TEST(TransferOnTheRig, ACancelLeavesTheHostAtItsPromptAndNoProtocolOnThePage) {
  if (!have_lrzsz()) GTEST_SKIP() << "lrzsz is not installed (scripts/install-deps)";
  Bench bench(true, 19200);
  write_file(bench.host_dir.path / "big.bin", cr_nul_ff_heavy(4 << 20));
  // The host's prompt starts a line of its own, as a shell's or a BBS's does
  // (bash's with its bracketed-paste switch, a BBS's with CR LF): only that
  // tells it from the data it comes glued to.
  Host host(bench.host_fd(), bench.host_dir.path, "sz -q big.bin; printf '\\r\\nhost$ '");
  ASSERT_TRUE(bench.run_until([&] {
    return fs::exists(bench.downloads.path / "big.bin") &&
           fs::file_size(bench.downloads.path / "big.bin") > 0;
  }));
  bench.key(kEsc);
  bench.key('y');
  // From here the machine's clock runs no faster than the host's: the drain
  // ends on the line's quiet.
  ASSERT_TRUE(bench.run_until([&] { return host.done() && !bench.line->busy(); }, 1'000));
  bench.run_until([&] { return bench.shows("host$"); }, 1'000);
  EXPECT_EQ(bench.received(), "\r\nhost$ ");
  EXPECT_LT(fs::file_size(bench.downloads.path / "big.bin"), std::uintmax_t{4} << 20);
  bench.rig->clock().advance_us(Desk::kSummaryUs + 100'000);
  EXPECT_EQ(without_blank_lines(bench.screen()), "host$\n");
}

TEST(TransferOnTheRig, ALostOverAndOutEndsTheTransferWithinASecond) {
  if (!have_lrzsz()) GTEST_SKIP() << "lrzsz is not installed (scripts/install-deps)";
  Bench bench(false);
  write_file(bench.host_dir.path / "f.bin", all_byte_values());
  // A sender whose last two bytes ("OO") never arrive: sz's output goes
  // through a pipe that passes everything but them; the host is quiet after.
  int pipe_fds[2];
  ASSERT_EQ(::pipe2(pipe_fds, O_CLOEXEC), 0);
  const int wire = ::dup(bench.host_fd());
  std::jthread filter;  // joined after the host has gone (declared before it)
  Host host(bench.host_fd(), bench.host_dir.path, "exec sz -q f.bin >&3", pipe_fds[1]);
  ::close(pipe_fds[1]);
  std::atomic<bool> dropped{false};
  filter = std::jthread([&] {
    // A run of O at the end of a write waits for what follows it (or goes on
    // after 100 ms: sz waits for an answer); when sz ends right after it, it
    // is lost.
    std::string held;
    char buffer[4096];
    for (;;) {
      pollfd readable{pipe_fds[0], POLLIN, 0};
      if (::poll(&readable, 1, 100) == 0) {
        [[maybe_unused]] ssize_t ignored = ::write(wire, held.data(), held.size());
        held.clear();
        continue;
      }
      const ssize_t got = ::read(pipe_fds[0], buffer, sizeof buffer);
      if (got <= 0) break;
      held.append(buffer, static_cast<std::size_t>(got));
      const std::size_t keep = held.size() - std::min(held.size(), held.find_last_not_of('O') + 1);
      [[maybe_unused]] ssize_t ignored = ::write(wire, held.data(), held.size() - keep);
      held.erase(0, held.size() - keep);
    }
    dropped = held == "OO";
    ::close(pipe_fds[0]);
  });
  std::uint64_t quiet_from_us = 0;
  ASSERT_TRUE(bench.run_until([&] {
    if (!quiet_from_us && fs::exists(bench.downloads.path / "f.bin") &&
        fs::file_size(bench.downloads.path / "f.bin") == all_byte_values().size())
      quiet_from_us = bench.rig->clock().now_us();
    return quiet_from_us && !bench.line->busy();
  }));
  EXPECT_TRUE(support::eventually([&] { return dropped.load(); }));  // it was lost
  EXPECT_LE(bench.rig->clock().now_us() - quiet_from_us, 1'500'000u);
  EXPECT_EQ(read_file(bench.downloads.path / "f.bin"), all_byte_values());
  EXPECT_EQ(bench.received(), "");
  ::close(wire);
}

}  // namespace
}  // namespace peripherals::transfer
