// The pty line: bytes both ways with a program on the slave side, peers that
// come and go, the symlink, and reading paused while the UART is behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "lines_fake_port.h"
#include "lines_peer.h"
#include "peripherals/line_error.h"
#include "peripherals/lines/pty_line.h"

namespace peripherals {
namespace {

using test_support::FakePort;
using test_support::Peer;
using test_support::run_until;
using test_support::settles;

class PtyLineTest : public ::testing::Test {
 protected:
  void start(PtyLine& line) {
    line.attach(port_);
    test_support::start_on(line, io_);
  }
  void TearDown() override { io_.stop(); }

  void send(PtyLine& line, std::string_view bytes) {
    for (char byte : bytes) line.transmit(static_cast<std::uint8_t>(byte));
  }

  asio::io_context io_;
  FakePort port_;
};

TEST_F(PtyLineTest, BytesPassBothWaysUnchanged) {
  PtyLine line;
  start(line);
  Peer peer = Peer::open(line.slave_path());
  ASSERT_TRUE(peer.is_open());

  // Raw both ways: a CR stays a CR and nothing is echoed back.
  send(line, "ate0\r");
  ASSERT_TRUE(run_until(io_, [&] { return peer.read().size() >= 5; }));
  EXPECT_EQ(peer.read(), "ate0\r");

  ASSERT_TRUE(peer.write("CONNECT\r\n"));
  ASSERT_TRUE(run_until(io_, [&] { return port_.received().size() >= 9; }));
  EXPECT_EQ(port_.received(), "CONNECT\r\n");
  EXPECT_EQ(port_.status(), (pc::ModemStatus{.cts = true, .dsr = true, .ri = false, .dcd = true}));
}

TEST_F(PtyLineTest, APeerThatLeavesDoesNotHangTheLineUp) {
  PtyLine line;
  start(line);
  {
    Peer first = Peer::open(line.slave_path());
    ASSERT_TRUE(first.write("one"));
    ASSERT_TRUE(run_until(io_, [&] { return port_.received() == "one"; }));
  }
  EXPECT_TRUE(settles(io_));
  EXPECT_FALSE(line.silent());

  Peer second = Peer::open(line.slave_path());
  ASSERT_TRUE(second.write("two"));
  ASSERT_TRUE(run_until(io_, [&] { return port_.received() == "onetwo"; }));
  send(line, "ok");
  ASSERT_TRUE(run_until(io_, [&] { return second.read() == "ok"; }));
}

TEST_F(PtyLineTest, ReadsNoMoreThanThePortHasRoomForAndResumesWhenReady) {
  PtyLine line;
  port_.set_room(3);
  start(line);
  Peer peer = Peer::open(line.slave_path());

  ASSERT_TRUE(peer.write("first"));
  ASSERT_TRUE(run_until(io_, [&] { return port_.received() == "fir"; }));
  port_.set_room(0);
  ASSERT_TRUE(run_until(io_, [&] { return port_.received().size() >= 5; }));
  ASSERT_TRUE(peer.write("second"));
  EXPECT_TRUE(settles(io_));
  EXPECT_EQ(port_.received(), "first");

  port_.set_room(SIZE_MAX);
  line.receive_ready();
  ASSERT_TRUE(run_until(io_, [&] { return port_.received() == "firstsecond"; }));
}

// What the other side has not taken yet waits in the line's write queue, up
// to its bound; the bytes that find it full are dropped, as on a cable
// nobody listens to, and what was queued still goes out whole and in order.
TEST_F(PtyLineTest, BytesPastTheWriteQueuesBoundAreDropped) {
  constexpr std::size_t kMax = PtyLine::kMaxQueued;
  PtyLine line;
  start(line);
  Peer peer = Peer::open(line.slave_path());
  ASSERT_TRUE(peer.is_open());
  std::string numbers;
  for (int i = 0; numbers.size() < 2 * kMax; ++i) numbers += std::to_string(i) + ' ';
  std::string letters;
  for (std::size_t i = 0; i < 2 * kMax; ++i) letters += static_cast<char>('A' + i % 26);

  // Twice the bound at once, before the loop gets a turn: half of it fits.
  send(line, numbers);
  // The queue goes to be written (the pty takes what it can, the rest is in
  // flight while the peer reads nothing), and fills again.
  EXPECT_TRUE(settles(io_));
  send(line, letters);

  const std::string expected = numbers.substr(0, kMax) + letters.substr(0, kMax);
  ASSERT_TRUE(run_until(io_, [&] { return peer.read().size() >= expected.size(); }));
  EXPECT_TRUE(settles(io_));
  EXPECT_EQ(peer.read().size(), expected.size());
  EXPECT_TRUE(peer.read() == expected) << "what came is not the queued bytes in order";
}

TEST_F(PtyLineTest, LinkPointsAtTheSlaveUntilTheLineCloses) {
  auto link =
      std::filesystem::path(::testing::TempDir()) / ("dialterm-link-" + std::to_string(getpid()));
  // A link left by an earlier run is replaced.
  std::filesystem::create_symlink("/nonexistent", link);
  {
    PtyLine line(link.string());
    EXPECT_EQ(std::filesystem::read_symlink(link), line.slave_path());
  }
  EXPECT_FALSE(std::filesystem::is_symlink(link));
}

TEST_F(PtyLineTest, TheLiveLinkOfAnOpenPtyIsRefusedAndAStaleOneReplaced) {
  namespace fs = std::filesystem;
  const fs::path link =
      fs::path(::testing::TempDir()) / ("dialterm-live-" + std::to_string(getpid()));
  PtyLine first(link.string());
  try {
    PtyLine second(link.string());
    ADD_FAILURE() << "the live link was replaced";
  } catch (const LineError& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot create the link " + link.string() + ": it is the link of " +
                  first.slave_path() +
                  ", a pty in use (another dialterm's port?); choose another path");
  }
  EXPECT_EQ(fs::read_symlink(link), first.slave_path());

  // Links that lead to no pty in use: a pty since closed (whose number the
  // new pty may even have been given), and a file that is no pty.
  std::string closed_slave;
  {
    PtyLine closed;
    closed_slave = closed.slave_path();
  }
  const fs::path stale = link.string() + "-stale";
  for (const fs::path& target : {fs::path(closed_slave), fs::path("/dev/null")}) {
    fs::create_symlink(target, stale);
    {
      PtyLine line(stale.string());
      EXPECT_EQ(fs::read_symlink(stale), line.slave_path()) << target;
    }
    EXPECT_FALSE(fs::is_symlink(stale)) << target;
  }
}

TEST_F(PtyLineTest, LinkOverAFileIsRefusedAndTheFileKept) {
  auto link =
      std::filesystem::path(::testing::TempDir()) / ("dialterm-file-" + std::to_string(getpid()));
  std::ofstream(link) << "keep";
  try {
    PtyLine line(link.string());
    FAIL() << "a regular file was replaced";
  } catch (const LineError& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot create the link " + link.string() +
                  ": file exists (it is not a symlink: remove it or choose another path)");
  }
  EXPECT_TRUE(std::filesystem::is_regular_file(link));
  std::filesystem::remove(link);
}

}  // namespace
}  // namespace peripherals
