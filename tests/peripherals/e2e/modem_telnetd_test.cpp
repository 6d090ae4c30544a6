// The modem's telnet against a real telnet server: busybox telnetd on a
// loopback port, started and stopped by the test, shows its login prompt.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <asio.hpp>
#include <chrono>
#include <string>
#include <thread>

#include "peripherals/modem/tcp_connector.h"
#include "peripherals/modem_rig.h"

// Checks that dialling a telnet service through the modem gives readable text, with the option
// negotiation kept off the screen. The test skips itself when busybox lacks the applet. Otherwise
// Telnetd picks a port and spawns the server, and listening() must succeed before the modem dials,
// because a spawned process may not have bound its port yet. Leaving the test stops the server.
extern char** environ;

namespace modem_test {
namespace {

constexpr const char* kBusybox = "/usr/bin/busybox";

bool has_telnetd() {
  if (access(kBusybox, X_OK) != 0) return false;
  // With -x grep matches whole lines, so a longer applet name that merely contains telnetd does
  // not count.
  std::string command = std::string(kBusybox) + " --list | grep -qx telnetd";
  return std::system(command.c_str()) == 0;
}

class Telnetd {
 public:
  Telnetd() {
    {
      // Port 0 lets the kernel choose a free port; the inner scope closes the probe so that
      // telnetd can bind the same number.
      asio::io_context io;
      asio::ip::tcp::acceptor probe(io, {asio::ip::make_address("127.0.0.1"), 0});
      port_ = probe.local_endpoint().port();
    }
    const std::string port = std::to_string(port_);
    // -F keeps telnetd in the foreground, so pid_ stays the process that the destructor signals
    // and reaps.
    const char* argv[] = {"busybox", "telnetd",    "-F", "-K",         "-b",   "127.0.0.1",
                          "-p",      port.c_str(), "-l", "/bin/login", nullptr};
    if (posix_spawn(&pid_, kBusybox, nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
      pid_ = -1;
    }
  }
  ~Telnetd() {
    // kill() given 0 or -1 signals a whole set of processes, so a failed spawn must stop here.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  bool started() const { return pid_ > 0; }
  std::uint16_t port() const { return port_; }

  // Waits (bounded) until the server takes connections.
  bool listening() const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      asio::io_context io;
      asio::ip::tcp::socket probe(io);
      asio::error_code error;
      probe.connect({asio::ip::make_address("127.0.0.1"), port_}, error);
      if (!error) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  pid_t pid_ = -1;
  std::uint16_t port_ = 0;
};

TEST(ModemTelnetd, ShowsTheLoginPrompt) {
  if (!has_telnetd()) GTEST_SKIP() << "busybox telnetd is not installed (scripts/install-deps)";
  Telnetd server;
  ASSERT_TRUE(server.started());
  ASSERT_TRUE(server.listening());

  ModemRig rig(std::make_unique<peripherals::modem::TcpConnector>(), {.telnet = true});
  rig.command("ATE0");
  rig.send("ATDT127.0.0.1:" + std::to_string(server.port()) + "\r");
  std::string screen = rig.received_until("login: ", 10000);
  EXPECT_NE(screen.find("CONNECT 2400"), std::string::npos) << screen;
  EXPECT_NE(screen.find("login: "), std::string::npos) << screen;
  // The negotiation stayed out of sight.
  EXPECT_EQ(screen.find('\xFF'), std::string::npos) << screen;

  // Quiet on both sides sets +++ apart as the escape, so that ATH is then read as a command.
  rig.advance_ms(2000);
  rig.send("+++");
  rig.advance_ms(2000);
  rig.send("ATH\r");
  EXPECT_NE(rig.received_until("OK\r\n").find("OK"), std::string::npos);
}

}  // namespace
}  // namespace modem_test
