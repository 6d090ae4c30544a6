// The modem over real TCP on loopback: dialling a host, refused and unknown
// numbers, hanging up both ways, and incoming calls on --listen.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <asio.hpp>
#include <stdexcept>
#include <string>
#include <thread>

#include "modem_test_host.h"
#include "peripherals/modem/tcp_connector.h"
#include "peripherals/modem_rig.h"

namespace modem_test {
namespace {

using peripherals::modem::ListeningSocket;
using peripherals::modem::TcpConnector;

std::unique_ptr<ModemRig> raw_modem(ListeningSocket listening = {}) {
  auto rig = std::make_unique<ModemRig>(std::make_unique<TcpConnector>(listening), RigOptions{});
  rig->command("ATE0");
  return rig;
}

std::uint16_t port_of(int fd) {
  sockaddr_in address{};
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  return ntohs(address.sin_port);
}

// A loopback port with nothing listening on it.
std::uint16_t closed_port() {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, {asio::ip::make_address("127.0.0.1"), 0});
  return acceptor.local_endpoint().port();
}

// Reads from a socket of the test's while the machine runs what comes: up to
// size bytes, or what there was when the socket ended or failed (error).
std::string read_while_running(asio::ip::tcp::socket& socket, std::size_t size, ModemRig& rig,
                               asio::error_code& error) {
  socket.non_blocking(true);
  std::string got;
  char buffer[256];
  support::eventually([&] {
    rig.machine().wait_until_idle();
    const std::size_t n = socket.read_some(asio::buffer(buffer), error);
    got.append(buffer, n);
    if (error == asio::error::would_block) error = {};
    return got.size() >= size || error;
  });
  return got;
}

void escape(ModemRig& rig) {
  rig.advance_ms(2000);
  rig.send("+++");
  rig.advance_ms(2000);
}

TEST(ModemTcp, DialsAHostTalksAndHangsUp) {
  TestHost host;
  auto rig = raw_modem();
  rig->command("ATX1");
  rig->send("ATDT127.0.0.1:" + std::to_string(host.port()) + "\r");
  EXPECT_EQ(rig->received_until(TestHost::kGreeting),
            std::string("\r\nCONNECT 2400\r\n") + TestHost::kGreeting);
  rig->send("hello");
  EXPECT_EQ(rig->received_until("hello"), "hello");

  escape(*rig);
  EXPECT_NE(rig->received_until("OK\r\n").find("\r\nOK\r\n"), std::string::npos);
  EXPECT_FALSE(host.caller_hung_up());
  rig->send("ATH\r");
  EXPECT_NE(rig->received_until("OK").find("OK"), std::string::npos);
  EXPECT_TRUE(host.wait_for([&] { return host.caller_hung_up(); }));
  EXPECT_EQ(host.got(), "hello+++");
}

TEST(ModemTcp, TheHostHangingUpGivesNoCarrier) {
  TestHost host;
  auto rig = raw_modem();
  rig->send("ATDT127.0.0.1:" + std::to_string(host.port()) + "\r");
  rig->received_until(TestHost::kGreeting);
  rig->send("quit");
  EXPECT_NE(rig->received_until("NO CARRIER").find("\r\nNO CARRIER\r\n"), std::string::npos);
  EXPECT_FALSE(rig->msr() & pc::uart::kMsrDcd);
  EXPECT_EQ(rig->command("AT"), "\r\nOK\r\n");
}

TEST(ModemTcp, RefusedIsBusyAndUnknownIsNoDialtone) {
  auto rig = raw_modem();
  rig->send("ATDT127.0.0.1:" + std::to_string(closed_port()) + "\r");
  EXPECT_EQ(rig->received_until("BUSY\r\n"), "\r\nBUSY\r\n");
  rig->send("ATDTno-such-host.invalid\r");
  EXPECT_EQ(rig->received_until("NO DIALTONE\r\n", 10000), "\r\nNO DIALTONE\r\n");
}

TEST(ModemTcp, DialsIpv6Loopback) {
  std::unique_ptr<TestHost> host;
  try {
    host = std::make_unique<TestHost>(asio::ip::make_address("::1"));
  } catch (const std::system_error&) {
    GTEST_SKIP() << "no IPv6 loopback here";
  }
  auto rig = raw_modem();
  rig->send("ATDT[::1]:" + std::to_string(host->port()) + "\r");
  EXPECT_NE(rig->received_until(TestHost::kGreeting).find(TestHost::kGreeting), std::string::npos);
}

TEST(ModemTcp, RingsForACallerAndTurnsAwayASecond) {
  ListeningSocket listening = peripherals::modem::open_listening_socket("127.0.0.1", 0);
  const std::uint16_t port = port_of(listening.fd);
  auto rig = raw_modem(listening);

  asio::io_context io;
  asio::ip::tcp::socket caller(io);
  caller.connect({asio::ip::make_address("127.0.0.1"), port});
  asio::write(caller, asio::buffer(std::string("early")));
  EXPECT_EQ(rig->received_until("RING\r\n"), "\r\nRING\r\n");
  rig->send("ATA\r");
  EXPECT_EQ(rig->received_until("early"), "\r\nCONNECT 2400\r\nearly");

  rig->send("yo");
  asio::error_code error;
  EXPECT_EQ(read_while_running(caller, 2, *rig, error), "yo");

  // The line is busy: a second caller is hung up on at once.
  asio::ip::tcp::socket second(io);
  second.connect({asio::ip::make_address("127.0.0.1"), port});
  EXPECT_EQ(read_while_running(second, 1, *rig, error), "");
  EXPECT_EQ(error, asio::error::eof);

  caller.close();
  EXPECT_NE(rig->received_until("NO CARRIER").find("NO CARRIER"), std::string::npos);
}

// Writes pieces of text to a non-blocking socket until it takes no more for
// a while, the machine running what comes meanwhile; returns what it took.
std::string write_until_held_back(asio::ip::tcp::socket& socket, const std::string& text,
                                  std::size_t& at, pc::Machine& machine) {
  std::string taken;
  int idle_rounds = 0;
  for (int round = 0; round < 200 && idle_rounds < 5 && at < text.size(); ++round) {
    asio::error_code error;
    const std::size_t n = socket.write_some(asio::buffer(text.data() + at, text.size() - at), error);
    if (error && error != asio::error::would_block) break;
    taken.append(text, at, n);
    at += n;
    idle_rounds = n == 0 ? idle_rounds + 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    machine.wait_until_idle();
  }
  return taken;
}

// Before it is answered a caller is read no further than the modem holds
// for it (4 KiB and one read): the rest waits in the caller's socket. On ATA
// all of it comes, in order, and the call goes on.
TEST(ModemTcp, ACallerIsReadOnlyAsFarAsItsHoldUntilAnswered) {
  ListeningSocket listening = peripherals::modem::open_listening_socket(
      "127.0.0.1", 0, peripherals::SocketBuffers::kSmallest);
  const std::uint16_t port = port_of(listening.fd);
  auto rig = raw_modem(listening);

  asio::io_context io;
  asio::ip::tcp::socket caller(io);
  caller.open(asio::ip::tcp::v4());
  peripherals::set_socket_buffers(caller, peripherals::SocketBuffers::kSmallest);
  caller.connect({asio::ip::make_address("127.0.0.1"), port});
  caller.non_blocking(true);
  EXPECT_EQ(rig->received_until("RING\r\n"), "\r\nRING\r\n");

  std::string text;
  for (int i = 0; text.size() < 1024 * 1024; ++i) text += std::to_string(i) + ' ';
  std::size_t at = 0;
  std::string sent = write_until_held_back(caller, text, at, rig->machine());
  // The hold and the kernel's smallest buffers on both sides, not the megabyte.
  EXPECT_LT(sent.size(), 32u * 1024);

  rig->send("ATA\r");
  const std::string got = rig->received_until("CONNECT 2400\r\n" + sent);
  EXPECT_TRUE(got == "\r\nCONNECT 2400\r\n" + sent)
      << got.size() << " bytes came of " << sent.size() << " and CONNECT";
  sent = write_until_held_back(caller, text.substr(0, at + 20000), at, rig->machine());
  const std::string more = rig->received_until(sent);
  EXPECT_TRUE(more == sent) << more.size() << " bytes came of " << sent.size();
}

TEST(ModemTcp, ListeningOnATakenPortIsAClearError) {
  TestHost host;
  try {
    peripherals::modem::open_listening_socket("127.0.0.1", host.port());
    FAIL() << "listened on a port in use";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(
        std::string(error.what()).find("cannot listen on 127.0.0.1:" + std::to_string(host.port())),
        std::string::npos)
        << error.what();
  }
}

}  // namespace
}  // namespace modem_test
