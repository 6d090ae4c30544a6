// The serial device line on a pty slave standing in for a device: termios
// from the UART's settings, bytes both ways, exclusive opening, errors that
// name the device, and a device that goes away.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "lines_fake_port.h"
#include "lines_peer.h"
#include "peripherals/line_error.h"
#include "peripherals/lines/serial_device_line.h"
#include "peripherals/lines/termios_settings.h"

namespace peripherals {
namespace {

using test_support::FakePort;
using test_support::Peer;
using test_support::run_until;
using test_support::settles;

struct SettingsCase {
  pc::LineSettings line;
  speed_t speed;
  tcflag_t flags;  // of CSIZE | PARENB | PARODD | CMSPAR | CSTOPB
};

TEST(TermiosSettings, FollowTheUart) {
  const SettingsCase cases[] = {
      {{2400, 8, 'N', 1}, B2400, CS8},
      {{1200, 7, 'E', 1}, B1200, CS7 | PARENB},
      {{300, 5, 'O', 2}, B300, CS5 | PARENB | PARODD | CSTOPB},
      {{9600, 6, 'M', 1}, B9600, CS6 | PARENB | PARODD | CMSPAR},
      {{2400, 8, 'S', 2}, B2400, CS8 | PARENB | CMSPAR | CSTOPB},
      {{16457, 8, 'N', 1}, B19200, CS8},  // divisor 7: the nearest standard rate
      {{0, 7, 'N', 1}, B4800, CS7},       // divisor 0: the rate stays
  };
  for (const SettingsCase& c : cases) {
    termios settings{};
    make_raw_line(settings);
    cfsetspeed(&settings, B4800);
    settings.c_cflag |= CSTOPB | PARENB | PARODD | CMSPAR;  // left over from before
    apply_line_settings(settings, c.line);
    SCOPED_TRACE(std::to_string(c.line.baud) + " " + c.line.parity);
    EXPECT_EQ(cfgetospeed(&settings), c.speed);
    EXPECT_EQ(cfgetispeed(&settings), c.speed);
    EXPECT_EQ(settings.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), c.flags);
  }
}

class SerialDeviceLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[64];
    ASSERT_EQ(openpty(&master_fd_, &slave_fd_, name, nullptr, nullptr), 0);
    path_ = name;
    // HUPCL set beforehand, as the kernel leaves many devices.
    termios settings{};
    tcgetattr(slave_fd_, &settings);
    settings.c_cflag |= HUPCL;
    tcsetattr(slave_fd_, TCSANOW, &settings);
  }
  void TearDown() override {
    io_.stop();
    if (master_fd_ >= 0) ::close(master_fd_);
    ::close(slave_fd_);
  }
  termios device_settings() const {
    termios settings{};
    tcgetattr(slave_fd_, &settings);
    return settings;
  }
  void start(SerialDeviceLine& line) {
    line.attach(port_);
    test_support::start_on(line, io_);
  }

  asio::io_context io_;
  FakePort port_;
  int master_fd_ = -1;
  int slave_fd_ = -1;
  std::string path_;
};

TEST_F(SerialDeviceLineTest, OpensRawWithoutHangUpOnClose) {
  SerialDeviceLine line(path_);
  termios settings = device_settings();
  EXPECT_EQ(settings.c_cflag & HUPCL, 0u);
  EXPECT_NE(settings.c_cflag & CLOCAL, 0u);
  EXPECT_EQ(settings.c_lflag & (ECHO | ICANON), 0u);
}

TEST_F(SerialDeviceLineTest, UartSettingsReachTheDevice) {
  SerialDeviceLine line(path_);
  start(line);
  line.configure({1200, 7, 'E', 2});
  line.set_control(true, true);  // a pty has no modem lines: refused quietly
  termios settings{};
  ASSERT_TRUE(run_until(io_, [&] {
    settings = device_settings();
    return cfgetospeed(&settings) == B1200;
  }));
  // A pty keeps the rate and stop bits but forces 8 data bits without parity;
  // those are covered by the table above.
  EXPECT_NE(settings.c_cflag & CSTOPB, 0u);
  EXPECT_EQ(settings.c_cflag & HUPCL, 0u);
}

TEST_F(SerialDeviceLineTest, BytesPassBothWays) {
  SerialDeviceLine line(path_);
  start(line);
  Peer device(master_fd_);
  master_fd_ = -1;
  for (char byte : std::string("ate0\r")) line.transmit(static_cast<std::uint8_t>(byte));
  ASSERT_TRUE(run_until(io_, [&] { return device.read() == "ate0\r"; }));
  ASSERT_TRUE(device.write("OK\r\n"));
  ASSERT_TRUE(run_until(io_, [&] { return port_.received() == "OK\r\n"; }));
}

TEST_F(SerialDeviceLineTest, IsOpenedExclusively) {
  SerialDeviceLine line(path_);
  try {
    SerialDeviceLine second(path_);
    FAIL() << "opened twice";
  } catch (const LineError& error) {
    EXPECT_EQ(std::string(error.what()), "cannot open " + path_ +
                                             ": it is in use by another program (end it, or see "
                                             "dialterm --list for another device)");
  }
}

TEST_F(SerialDeviceLineTest, ADeviceThatGoesAwayLeavesTheLineSilent) {
  SerialDeviceLine line(path_);
  start(line);
  ::close(master_fd_);  // the adapter is unplugged
  master_fd_ = -1;
  ASSERT_TRUE(run_until(io_, [&] { return line.silent(); }));
  EXPECT_TRUE(settles(io_));
  line.transmit('x');
  line.configure({2400, 8, 'N', 1});
  EXPECT_TRUE(settles(io_));
}

TEST(SerialDeviceLineErrors, NameTheDeviceAndTheReason) {
  struct Case {
    const char* path;
    const char* message;
  };
  const Case cases[] = {
      {"/nonexistent/ttyUSB9",
       "cannot open /nonexistent/ttyUSB9: no such file or directory (see dialterm --list)"},
      {"/dev/null", "cannot use /dev/null: it is not a serial device (see dialterm --list)"},
  };
  for (const Case& c : cases) {
    try {
      SerialDeviceLine line(c.path);
      ADD_FAILURE() << c.path << " opened";
    } catch (const LineError& error) {
      EXPECT_EQ(std::string(error.what()), c.message);
    }
  }
}

TEST(SerialDeviceLineErrors, PermissionDeniedNamesTheRemedy) {
  std::string path = ::testing::TempDir() + "dialterm-locked-" + std::to_string(getpid());
  ::close(::open(path.c_str(), O_CREAT | O_WRONLY, 0));
  // Root opens anything, so the attempt is made as nobody, in a child.
  EXPECT_EXIT(
      {
        if (geteuid() == 0 && setuid(65534) != 0) std::exit(3);
        try {
          SerialDeviceLine line(path);
        } catch (const LineError& error) {
          std::fprintf(stderr, "%s\n", error.what());
          std::exit(0);
        }
        std::exit(4);
      },
      ::testing::ExitedWithCode(0),
      "cannot open " + path + ": permission denied \\(is your user in the dialout group\\?\\)");
  ::unlink(path.c_str());
}

}  // namespace
}  // namespace peripherals
