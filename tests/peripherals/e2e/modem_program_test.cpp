// The whole program on the virtual PC with the built-in modem at COM2 and a
// host on loopback: the start-up answered OK, Manual Dial, a dial script, and
// Hang Up. The program's own waits run on the test clock; only the network
// takes real time, and every wait for it is bounded.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "main/main.h"
#include "modem_test_host.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "peripherals/modem/modem_line.h"
#include "peripherals/modem/tcp_connector.h"
#include "program/fixtures/temp_current_dir.h"
#include "support/eventually.h"
#include "support/init_string.h"
#include "support/program.h"

namespace modem_test {
namespace {

namespace key = pc::key;

class ModemProgram : public testing::Test {
 protected:
  ModemProgram()
      : modem_(std::make_unique<peripherals::modem::TcpConnector>(),
               peripherals::modem::Phonebook{},
               /*telnet=*/false),
        rig_({.machine = {.pace = false}, .lines = {{pc::Machine::kCom2Base, &modem_}}}) {
    rig_.run(program::main);
  }

  void keys(std::initializer_list<std::uint16_t> words) { rig_.keys(words); }
  void type(const std::string& text) { rig_.type(text); }

  // The level page, rows 1-22.
  std::string page() {
    std::string text;
    for (int row = 1; row <= 22; ++row) text += rig_.row_text(row) + '\n';
    return text;
  }
  bool page_shows(const std::string& text, int deadline_ms = 5000) {
    return support::eventually(
        [&] {
          rig_.idle();
          return page().find(text) != std::string::npos;
        },
        std::chrono::milliseconds(deadline_ms));
  }

  void manual_dial(const std::string& dial_string) {
    keys({key::kF10, key::for_char('m'), key::kEnter});
    type(dial_string + "\r");
  }
  void hang_up() { keys({key::kF10, key::for_char('h'), key::kEnter}); }

  fixtures::TempCurrentDir dir_;
  TestHost host_;
  peripherals::modem::ModemLine modem_;  // outlives the machine, which stops it
  support::Rig rig_;
};

TEST_F(ModemProgram, TheStartUpIsAnsweredOkOnTheTextPage) {
  // The modem echoes until E0 has run, then answers.
  EXPECT_TRUE(page_shows(support::kInitCommand)) << page();
  EXPECT_TRUE(page_shows("OK")) << page();
}

TEST_F(ModemProgram, ManualDialConnectsAndHangUpHangsUp) {
  manual_dial("ATDT127.0.0.1:" + std::to_string(host_.port()));
  EXPECT_TRUE(page_shows("CONNECT 2400")) << page();
  EXPECT_TRUE(page_shows("Welcome to the test host")) << page();

  type("hello\r");
  EXPECT_TRUE(host_.wait_for([&] { return host_.got().find("hello\r") != std::string::npos; }));

  hang_up();
  EXPECT_TRUE(host_.wait_for([&] { return host_.caller_hung_up(); }));
  // The escape's OK and the hang-up's OK follow the host's text.
  const std::string shown = page();
  const std::size_t welcome = shown.find("Welcome");
  ASSERT_NE(welcome, std::string::npos) << shown;
  std::size_t ok = shown.find("OK", welcome);
  ASSERT_NE(ok, std::string::npos) << shown;
  EXPECT_NE(shown.find("OK", ok + 2), std::string::npos) << shown;
}

TEST_F(ModemProgram, ADialScriptWaitsForConnect) {
  dir_.write("dial.cmd", "transmit ATDT127.0.0.1:" + std::to_string(host_.port()) +
                             "\nwaitfor CONNECT\ntransmit hello\n");
  keys({key::kF10, key::for_char('a'), key::kEnter});
  // The script has run through: the line after the wait reached the host.
  EXPECT_TRUE(host_.wait_for([&] { return host_.got() == "hello\r"; })) << host_.got();
  EXPECT_EQ(host_.callers(), 1) << page();
}

}  // namespace
}  // namespace modem_test
