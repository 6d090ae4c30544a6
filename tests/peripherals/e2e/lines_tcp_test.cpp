// The TCP line against a listener on loopback: bytes both ways, the cable's
// modem lines, a remote that closes, and a refusal at start.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "lines_fake_port.h"
#include "lines_peer.h"
#include "loopback_listener.h"
#include "peripherals/line_error.h"
#include "peripherals/lines/tcp_line.h"

namespace peripherals {
namespace {

using test_support::FakePort;
using test_support::Peer;
using test_support::run_until;
using test_support::settles;

using Listener = test_support::LoopbackListener;

class TcpLineTest : public ::testing::Test {
 protected:
  void TearDown() override { io_.stop(); }
  asio::io_context io_;
  FakePort port_;
  Listener listener_;
};

TEST_F(TcpLineTest, BytesPassBothWaysWithTheCableConnected) {
  TcpLine line("127.0.0.1", listener_.port());
  Peer host = listener_.accept();
  line.attach(port_);
  test_support::start_on(line, io_);
  EXPECT_EQ(port_.status(), (pc::ModemStatus{.cts = true, .dsr = true, .ri = false, .dcd = true}));

  for (char byte : std::string("atdt\r")) line.transmit(static_cast<std::uint8_t>(byte));
  ASSERT_TRUE(run_until(io_, [&] { return host.read() == "atdt\r"; }));
  ASSERT_TRUE(host.write("login: "));
  ASSERT_TRUE(run_until(io_, [&] { return port_.received() == "login: "; }));
}

TEST_F(TcpLineTest, ARemoteThatClosesLeavesTheLineSilent) {
  TcpLine line("localhost", listener_.port());
  Peer host = listener_.accept();
  line.attach(port_);
  test_support::start_on(line, io_);
  ASSERT_TRUE(host.write("bye"));
  host.close();
  ASSERT_TRUE(run_until(io_, [&] { return line.silent(); }));
  EXPECT_EQ(port_.received(), "bye");
  EXPECT_EQ(port_.status(), pc::ModemStatus{});
  line.transmit('x');
  EXPECT_TRUE(settles(io_));
}

// What a host can push at a line that reads nothing (the port has no room):
// the host's own send buffer, kept small here, and our receive buffer.
std::size_t accepted_while_paused(asio::io_context& io, FakePort& port, Listener& listener,
                                  SocketBuffers buffer) {
  port.set_room(0);
  TcpLine line("127.0.0.1", listener.port(), buffer);
  Peer host = listener.accept();
  const int smallest = 1;
  ::setsockopt(host.fd(), SOL_SOCKET, SO_SNDBUF, &smallest, sizeof smallest);
  line.attach(port);
  test_support::start_on(line, io);
  const std::string chunk(512, 'x');
  std::size_t accepted = 0;
  // Until the kernel has stopped taking more for a while.
  for (int quiet = 0; quiet < 20;) {
    const ssize_t written = ::write(host.fd(), chunk.data(), chunk.size());
    if (written > 0) {
      accepted += static_cast<std::size_t>(written);
      quiet = 0;
    } else {
      ++quiet;
      io.restart();
      io.run_for(std::chrono::milliseconds(5));
    }
  }
  EXPECT_EQ(port.received(), "");
  return accepted;
}

TEST_F(TcpLineTest, APacedLineHoldsNoMoreThanTheKernelsSmallestBuffersWhileTheProgramTakesNothing) {
  // A few KiB (about 10 s at 2400 bps, which is the kernel's floor); the
  // kernel's default holds hundreds.
  const std::size_t paced = accepted_while_paused(io_, port_, listener_, SocketBuffers::kSmallest);
  EXPECT_LT(paced, 16u * 1024) << "bytes waiting on our side of a paused wire";
  Listener second;
  const std::size_t unpaced =
      accepted_while_paused(io_, port_, second, SocketBuffers::kKernelDefault);
  EXPECT_GT(unpaced, paced);
}

TEST_F(TcpLineTest, ARefusalNamesTheHost) {
  std::uint16_t port = listener_.port();
  listener_.close();
  try {
    TcpLine line("127.0.0.1", port);
    FAIL() << "connected to a closed port";
  } catch (const LineError& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot connect to 127.0.0.1:" + std::to_string(port) + ": connection refused");
  }
}

}  // namespace
}  // namespace peripherals
