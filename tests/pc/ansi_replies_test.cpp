// The console's answers to the host's queries go out on the line of the port
// the program has open, straight to the host: not through the program's
// receive path, not into the keyboard; paced, no faster than the line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dos/conio.h"
#include "support/driver.h"

namespace {

using namespace support;
using namespace pc::uart;

// The ANSI driver loaded, the driver's port COM1 and another at COM2.
RigOptions two_ports() {
  return {.machine = {.pace = false, .ansi = true},
          .test_lines = {pc::Machine::kCom1Base, pc::Machine::kCom2Base}};
}

TEST(AnsiReplies, GoOutOnTheOpenPortsLineOnly) {
  g_driver.received.clear();
  Rig pc(two_ports());
  pc::cputs("\x1b[6n");
  pc.machine().wait_until_idle();
  EXPECT_EQ(pc.line(pc::Machine::kCom1Base).sent(), "");  // no port open: no host to answer
  EXPECT_EQ(pc.line(pc::Machine::kCom2Base).sent(), "");

  open_port();  // COM1, the fixture's port
  pc::gotoxy(7, 3);
  pc::cputs("\x1b[6n\x1b[5n\x1b[c");
  pc.machine().wait_until_idle();
  EXPECT_EQ(pc.line(pc::Machine::kCom1Base).sent(), "\x1b[3;7R\x1b[0n\x1b[?1;0c");
  EXPECT_EQ(pc.line(pc::Machine::kCom2Base).sent(), "");
  EXPECT_EQ(g_driver.received, "");
  EXPECT_FALSE(pc.machine().keyboard().peek().has_value());

  pc::outportb(reg(kIer), 0);  // the driver closes the port
  pc.line(pc::Machine::kCom1Base).clear_sent();
  pc::cputs("\x1b[5n");
  EXPECT_EQ(pc.line(pc::Machine::kCom1Base).sent(), "");
}

TEST(AnsiReplies, NotInLoopback) {
  g_driver.received.clear();
  Rig pc(two_ports());
  open_port();
  pc::outportb(reg(kMcr), kMcrLoopback | kMcrOut2);
  pc::cputs("\x1b[5n");
  pc.machine().wait_until_idle();
  EXPECT_EQ(pc.line(pc::Machine::kCom1Base).sent(), "");
  EXPECT_EQ(g_driver.received, "");
}

constexpr std::uint64_t kCharUs = 4167;  // 2400 bps 8N1, what open_port() sets
constexpr char kDeviceAttributes[] = "\x1b[?1;0c";

// A host that floods the query gets the answers at the line's pace, one
// character time apart, and no more than the wire carries: what waits beyond
// about a second of characters is dropped, an answer at a time, never cut.
TEST(AnsiReplies, PacedTheyKeepTheLinesPaceAndAFloodIsAnsweredNoFasterThanTheLine) {
  DriverRig pc(pc::MachineOptions{.pace = true, .ansi = true});
  open_port();
  for (int i = 0; i < 100; ++i) pc::cputs("\x1b[c");  // 700 bytes of answers asked for at once
  pc.machine().wait_until_idle();
  pc.clock().advance_us(3'000'000);

  const std::vector<TestLine::Sent> log = pc.line().sent_log();
  const std::size_t answer = std::string(kDeviceAttributes).size();
  const std::size_t second_of_characters = 240;  // at 2400 bps
  std::string expected;
  while (expected.size() + answer <= second_of_characters) expected += kDeviceAttributes;
  EXPECT_EQ(pc.line().sent(), expected);
  for (std::size_t i = 0; i < log.size(); ++i) {
    ASSERT_EQ(log[i].at_us, (i + 1) * kCharUs) << "character " << i;
  }
  EXPECT_EQ(g_driver.received, "");
}

// The program's character written while an answer is on the wire goes out
// after the answer, neither lost nor in its middle.
TEST(AnsiReplies, PacedTheProgramsCharacterFollowsTheAnswerOnTheWire) {
  DriverRig pc(pc::MachineOptions{.pace = true, .ansi = true});
  open_port();
  pc::cputs("\x1b[5n");
  pc::outportb(reg(kRbrThr), 'x');
  pc.machine().wait_until_idle();
  pc.clock().advance_us(20 * kCharUs);
  EXPECT_EQ(pc.line().sent(), "\x1b[0nx");
  ASSERT_EQ(pc.line().sent_log().size(), 5u);
  EXPECT_EQ(pc.line().sent_log()[4].at_us, 5 * kCharUs);
}

}  // namespace
