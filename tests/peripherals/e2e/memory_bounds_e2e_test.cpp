// The built binary's memory against what a host or a file does to it: a host
// that floods telnet negotiation and never reads, and a capture FIFO that
// nobody reads while a pty floods the line. Each is a few seconds, far past
// what an unbounded queue needs to grow by tens of megabytes; the process's
// resident set must stay small, and SIGTERM must still end it within a
// second with the terminal put back.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "loopback_listener.h"
#include "peripherals/e2e/lines_peer.h"
#include "tmux_session.h"

namespace peripherals::e2e {
namespace {

using test_support::Peer;
namespace fs = std::filesystem;
using std::chrono::milliseconds;
using std::chrono::steady_clock;

// What a plain build's whole process may take at its peak, and how much it
// may grow under the flood. A sanitizer's shadow memory and allocator make
// its binary larger, so there only the growth counts; the thread sanitizer's
// shadow is several times the memory the program touches.
constexpr long kPeakLimitKb = 16 * 1024;
#if defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
constexpr long kGrowthLimitKb = 16 * 1024;
#elif defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
constexpr long kGrowthLimitKb = 8 * 1024;
#else
constexpr bool kSanitized = false;
constexpr long kGrowthLimitKb = 8 * 1024;
#endif

// A field of /proc/PID/status in kB ("VmRSS", "VmHWM"); -1 when gone.
long status_kb(pid_t pid, const std::string& field) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
  }
  return -1;
}

// Exited (a zombie until its parent reaps it) or gone.
bool ended(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (stat.empty()) return true;
  const char state = stat[stat.rfind(')') + 2];
  return state == 'Z' || state == 'X';
}

// A telnet host on a loopback port the kernel picks: it accepts one caller
// and sends it option negotiation that each asks for a reply (DO NAWS, DONT
// NAWS, DO TTYPE, TTYPE SEND, DONT TTYPE) as fast as the socket takes it,
// reading nothing until told to.
class NegotiationStorm {
 public:
  NegotiationStorm() {
    thread_ = std::thread([this] { run(); });
  }
  ~NegotiationStorm() {
    stop_ = true;
    thread_.join();
  }

  std::uint16_t port() const { return listener_.port(); }
  bool connected() const { return connected_; }
  std::uint64_t sent() const { return sent_; }
  void start_reading() { reading_ = true; }

 private:
  void run() {
    pollfd ready{listener_.fd(), POLLIN, 0};
    while (!stop_ && ::poll(&ready, 1, 50) == 0) {
    }
    if (stop_) return;
    const int call = ::accept4(listener_.fd(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (call < 0) return;
    connected_ = true;
    const unsigned char unit[] = {255, 253, 31, 255, 254, 31,  255, 253, 24,
                                  255, 250, 24, 1,   255, 240, 255, 254, 24};
    std::string storm;
    for (int i = 0; i < 1000; ++i) storm.append(reinterpret_cast<const char*>(unit), sizeof unit);
    char sink[65536];
    while (!stop_) {
      const ssize_t n = ::send(call, storm.data(), storm.size(), MSG_NOSIGNAL);
      if (n > 0) sent_ += static_cast<std::uint64_t>(n);
      if (reading_) {
        while (::recv(call, sink, sizeof sink, 0) > 0) {
        }
      }
      pollfd wait{call, static_cast<short>(POLLOUT | (reading_ ? POLLIN : 0)), 0};
      ::poll(&wait, 1, 20);
    }
    ::close(call);
  }

  // Its kernel holds little of what it does not read (the call inherits
  // this), so our replies back up within kilobytes, not after the
  // megabytes a default buffer grows to, in any build and at any speed.
  test_support::LoopbackListener listener_{/*receive_buffer=*/1};
  std::atomic<bool> stop_{false};
  std::atomic<bool> connected_{false};
  std::atomic<bool> reading_{false};
  std::atomic<std::uint64_t> sent_{0};
  std::thread thread_;
};

class MemoryBound : public ::testing::Test {
 protected:
  // The binary with its options, in a shell that records the terminal's
  // modes before and after and the exit status; its pid is the inner
  // shell's, which execs it.
  void launch(const std::string& options) {
    const fs::path& dir = tmux_.dir();
    tmux_.start_recorded(
        quoted(DIALTERM_BINARY) + " " + options,
        // Freed memory that the address sanitizer holds back is its own, not
        // a queue of ours; nor is the second the thread sanitizer sleeps at
        // exit while threads run.
        "export ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=1\"\n"
        "export TSAN_OPTIONS=\"${TSAN_OPTIONS:+$TSAN_OPTIONS:}atexit_sleep_ms=0\"\n");
    pid_ = tmux_.recorded_pid();
    ASSERT_GT(pid_, 0) << read_file(dir / "stderr");
  }

  // The peak since start against the resident set before the flood.
  void expect_memory_bounded(long before_kb) {
    const long peak_kb = status_kb(pid_, "VmHWM");
    ASSERT_GT(peak_kb, 0);
    EXPECT_LT(peak_kb - before_kb, kGrowthLimitKb)
        << "from " << before_kb << " kB to a peak of " << peak_kb;
    if (!kSanitized) {
      EXPECT_LT(peak_kb, kPeakLimitKb);
    }
  }

  // SIGTERM ends the process within a second, with status 143, and the
  // shell finds its terminal as it was (and the pty link, if any, gone).
  void expect_sigterm_ends_it_within_a_second(const std::string& link = "") {
    const auto sent = steady_clock::now();
    ASSERT_EQ(::kill(pid_, SIGTERM), 0);
    ASSERT_TRUE(eventually([&] { return ended(pid_); }, milliseconds(5000)));
    EXPECT_LT(steady_clock::now() - sent, milliseconds(1000));
    tmux_.expect_ended_cleanly("143", "F10 Main Menu", link);
  }

  TmuxSession tmux_;
  pid_t pid_ = 0;
};

TEST_F(MemoryBound, AHostThatFloodsNegotiationAndNeverReadsIsNotReadEither) {
  NegotiationStorm host;
  launch("");  // the built-in modem at COM2, telnet on
  ASSERT_TRUE(tmux_.shows("F10 Main Menu")) << tmux_.capture();
  tmux_.send_keys("F10");
  ASSERT_TRUE(tmux_.shows("Dialing")) << tmux_.capture();
  tmux_.send_keys("m Enter");
  ASSERT_TRUE(tmux_.shows("Dial string")) << tmux_.capture();
  const long before_kb = status_kb(pid_, "VmRSS");
  tmux_.send_keys(quoted("ATDT 127.0.0.1:" + std::to_string(host.port())) + " Enter");
  ASSERT_TRUE(eventually([&] { return host.connected(); })) << tmux_.capture();

  // Our replies back up at once; then the kernel's buffers fill and the host
  // can send next to nothing more, where a modem reading on takes megabytes
  // a second (tens of them in a plain build).
  std::uint64_t sent_while_unread = host.sent();
  ASSERT_TRUE(eventually(
      [&] {
        const std::uint64_t before = host.sent();
        std::this_thread::sleep_for(milliseconds(500));
        sent_while_unread = host.sent();
        return sent_while_unread - before < 64 * 1024;
      },
      std::chrono::seconds(10)))
      << "still sending at " << sent_while_unread;
  std::this_thread::sleep_for(milliseconds(1500));
  EXPECT_LT(host.sent() - sent_while_unread, 256u * 1024) << "of " << sent_while_unread;
  expect_memory_bounded(before_kb);

  // Once it reads our replies, it is read again.
  host.start_reading();
  EXPECT_TRUE(eventually([&] { return host.sent() > sent_while_unread + 1024 * 1024; }));
  expect_memory_bounded(before_kb);
  expect_sigterm_ends_it_within_a_second();
}

TEST_F(MemoryBound, ACaptureFifoNobodyReadsCostsCountedBytesNotMemory) {
  const fs::path fifo = tmux_.dir() / "capture";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Opened, so that the binary's open finds a reader, and never read.
  const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  launch("--com2 pty:link --pace none --capture capture");
  ASSERT_TRUE(eventually([&] { return fs::exists(tmux_.dir() / "link"); }))
      << read_file(tmux_.dir() / "stderr");
  Peer peer = Peer::open((tmux_.dir() / "link").string());
  ASSERT_TRUE(peer.is_open());
  ASSERT_TRUE(tmux_.shows("F10 Main Menu")) << tmux_.capture();
  const long before_kb = status_kb(pid_, "VmRSS");

  // Up to 16 MiB of host lines (some 80 MB of capture text) for at most 8 s,
  // as fast as the line takes them; a sanitizer's build takes fewer. Either
  // way far more than the pipe and the capture's queue hold.
  constexpr std::size_t kFlood = 16 * 1024 * 1024;
  std::string lines;
  for (int i = 0; lines.size() < 64 * 1024; ++i)
    lines += "line " + std::to_string(i) + " of the flood\r\n";
  std::size_t flooded = 0;
  const auto deadline = steady_clock::now() + std::chrono::seconds(8);
  while (flooded < kFlood && steady_clock::now() < deadline) {
    const ssize_t n = ::write(peer.fd(), lines.data(), lines.size());
    if (n > 0) {
      flooded += static_cast<std::size_t>(n);
    } else {
      pollfd ready{peer.fd(), POLLOUT, 0};
      ::poll(&ready, 1, 20);
    }
  }
  // Over three times what the pipe (64 KiB) and the queue (256 KiB of line
  // traffic) hold together, even for a sanitizer's build on a busy machine.
  ASSERT_GE(flooded, 1024u * 1024);
  expect_memory_bounded(before_kb);

  expect_sigterm_ends_it_within_a_second("link");
  EXPECT_NE(read_file(tmux_.dir() / "stderr").find("dialterm: capture file capture: the last "),
            std::string::npos)
      << read_file(tmux_.dir() / "stderr");
  ::close(reader);
}

}  // namespace
}  // namespace peripherals::e2e
