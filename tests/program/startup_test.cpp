// Whole program: the start-up, with and without a UART at the second port.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "hardware/uart_8250.h"
#include "main/state.h"
#include "pc/keyboard.h"
#include "support/init_string.h"
#include "support/program.h"

namespace {

using support::kInitString;
constexpr std::uint16_t kBase = pc::Machine::kCom2Base;

bool screen_shows(const support::Program& p, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    // The text is looked for within single rows, so a phrase split over two rows is not found.
    if (p.row_text(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// The string's pace, a byte each 40 ms, is modem_startup_test's.
TEST(Startup, InitialisesTheModemOnTheSecondPort) {
  support::Program p;
  p.start();

  EXPECT_EQ(p.sent(), kInitString);
  EXPECT_EQ(p.line().settings(), (pc::LineSettings{2400, 8, 'N', 1}));
  EXPECT_TRUE(p.line().dtr());
  EXPECT_TRUE(p.line().rts());
  EXPECT_EQ(program::initialized, 1);
  EXPECT_EQ(program::mode, 1);
  EXPECT_FALSE(p.finished());
}

// The register writes of the start-up, in order, up to the first byte queued:
// the port opened, then the rate and format, then DTR and RTS.
TEST(Startup, ProgramsThePortInOrderBeforeSending) {
  support::Program p;
  std::vector<pc::IoAccess> trace;
  // The trace is attached before start so that it holds the very first port access, and detached
  // afterwards so that the machine keeps no pointer to the local vector.
  p.machine().set_io_trace(&trace);
  p.start();
  p.machine().set_io_trace(nullptr);

  std::vector<std::pair<std::uint16_t, std::uint8_t>> writes;
  for (const auto& access : trace) {
    // Reads are left out, but writes to every port count, so one extra write anywhere in the
    // sequence fails the comparison.
    if (access.kind == pc::IoAccess::kOut) writes.emplace_back(access.port, access.value);
  }
  using pc::uart::kIer, pc::uart::kLcr, pc::uart::kMcr;
  // The mask 0xF7 clears bit 3, which lets IRQ 3 of the second port through. Writing 0xFF to the
  // line control register sets its latch bit, so the next two writes go to the divisor: 115200 /
  // 48 = 2400 baud. Then 0x03 clears the latch and selects 8N1. Modem control goes from 0x08, OUT2
  // alone, to 0x0B with DTR and RTS added.
  const std::vector<std::pair<std::uint16_t, std::uint8_t>> expected = {
      {pc::Machine::kPicMaskPort, pc::Machine::kPicInitialMask & 0xF7},
      {kBase + kLcr, 0x00},
      {kBase + kIer, 0x00},
      {kBase + kIer, 0x03},
      {kBase + kMcr, 0x08},
      {kBase + kLcr, 0xFF},
      {kBase, 0x30},         // divisor 48, low byte
      {kBase + kIer, 0x00},  // and high byte, while the latch bit is set
      {kBase + kLcr, 0x03},
      {kBase + kMcr, 0x0B},
      {kBase + kIer, 0x03},
      {kBase, 'a'},
  };
  // resize would fill a short list with zero pairs, so the length is checked first. It then cuts
  // off the writes that follow the first byte sent.
  ASSERT_GE(writes.size(), expected.size());
  writes.resize(expected.size());
  EXPECT_EQ(writes, expected);
}

TEST(Startup, DrawsThePageTheInputLineAndTheStatusBar) {
  support::Program p;
  p.start();

  for (int row = 1; row <= 22; ++row) {
    EXPECT_EQ(p.row_text(row), std::string(80, ' ')) << "row " << row;
    EXPECT_EQ(p.attr(80, row), 0x70) << "row " << row;
  }
  EXPECT_EQ(p.row_text(23), std::string(80, ' '));
  EXPECT_EQ(p.attr(1, 23), 0x30);
  EXPECT_EQ(p.attr(80, 24), 0x30);
  EXPECT_EQ(p.text(1, 7, 25), "F1 Map ");
  EXPECT_EQ(p.text(71, 78, 25), "TERMINAL");
  EXPECT_EQ(p.cursor(), std::make_pair(1, 1));
}

TEST(Startup, WithoutAUartShowsBothBoxesThenRestoresTheDosScreen) {
  support::Program p({.uart_at_com2 = false});
  p.start();

  EXPECT_TRUE(screen_shows(p, "UART not detected"));
  EXPECT_EQ(p.text(20, 41, 15), "Error initalizing Port");
  EXPECT_FALSE(p.finished());

  // Each Enter closes one box: the first brings up the second message, and only the second ends
  // the program.
  p.key(pc::key::kEnter);
  EXPECT_EQ(p.text(20, 41, 15), "Modem not initialized!");
  EXPECT_FALSE(p.finished());

  p.key(pc::key::kEnter);
  ASSERT_TRUE(p.finished());
  for (int row = 1; row <= 25; ++row) {
    EXPECT_EQ(p.row_text(row), std::string(80, '.')) << "row " << row;
    for (int column = 1; column <= 80; ++column) {
      // One wrong cell stops the test here, which avoids up to 2000 messages for a screen that was
      // not restored.
      ASSERT_EQ(p.attr(column, row), 0x07) << column << "," << row;
    }
  }
  EXPECT_EQ(p.cursor(), std::make_pair(5, 7));
  EXPECT_EQ(program::initialized, 0);
}

}  // namespace
