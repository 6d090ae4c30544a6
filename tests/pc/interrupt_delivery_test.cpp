// Interrupt delivery from the UART through the 8259 to a handler installed
// with setvect, the conditions that hold it back, and the vector table.
#include <gtest/gtest.h>

#include "support/driver.h"

namespace {

using namespace support;
using namespace pc::uart;

TEST(InterruptDelivery, ReceivedBytesReachTheHandlerOneInterruptEach) {
  DriverRig pc;
  open_port();
  pc.line().inject("AB");
  pc.machine().wait_until_idle();
  EXPECT_EQ(g_driver.received, "AB");
  EXPECT_EQ(g_driver.interrupts, 2);
  EXPECT_EQ(g_driver.spurious, 0);
}

TEST(InterruptDelivery, ThrEmptyInterruptsFeedTheTransmitter) {
  DriverRig pc;
  open_port();
  g_driver.to_send = "hi";
  pc::outportb(reg(kIer), kIerReceivedData | kIerThrEmpty);
  pc.machine().wait_until_idle();
  EXPECT_EQ(pc.line().sent(), "hi");
  EXPECT_EQ(pc::inportb(reg(kIer)), kIerReceivedData);  // the handler switched it off
}

// The CPU takes a request where the program lets it in, as a PC's CPU does
// between two instructions: right after an outportb, at enable() and in the
// waiting services, and nowhere else (a byte that has arrived waits through
// an inportb).
TEST(InterruptDelivery, TakenRightAfterAnOutportbAtEnableAndInAWait) {
  DriverRig pc;
  open_port();
  g_driver.to_send = "h";
  pc::outportb(reg(kIer), kIerReceivedData | kIerThrEmpty);
  EXPECT_EQ(pc.line().sent(), "h");  // before outportb returned

  pc.line().inject("A");  // no program runs: this thread is the CPU
  EXPECT_NE(pc::inportb(reg(kLsr)) & kLsrDataReady, 0);
  EXPECT_EQ(g_driver.received, "");
  pc::outportb(reg(kScr), 0);
  EXPECT_EQ(g_driver.received, "A");

  pc::disable();
  pc.line().inject("B");
  pc.machine().wait_until_idle();
  EXPECT_EQ(g_driver.received, "A");
  pc::enable();
  EXPECT_EQ(g_driver.received, "AB");

  pc.line().inject("C");
  pc::delay(0);
  EXPECT_EQ(g_driver.received, "ABC");
}

TEST(InterruptDelivery, HeldBackUntilTheBlockIsLifted) {
  struct Case {
    const char* name;
    void (*block)();
    void (*lift)();
  };
  const Case cases[] = {
      {"IRQ masked", [] { pc::outportb(kPicMask, pc::inportb(kPicMask) | kIrq4Bit); },
       [] { pc::outportb(kPicMask, pc::inportb(kPicMask) & ~kIrq4Bit); }},
      {"OUT2 low", [] { pc::outportb(reg(kMcr), kMcrDtr | kMcrRts); },
       [] { pc::outportb(reg(kMcr), kMcrDtr | kMcrRts | kMcrOut2); }},
      {"interrupts disabled", [] { pc::disable(); }, [] { pc::enable(); }},
      {"received-data interrupt off", [] { pc::outportb(reg(kIer), 0); },
       [] { pc::outportb(reg(kIer), kIerReceivedData); }},
  };
  for (const Case& c : cases) {
    g_driver.received.clear();
    DriverRig pc;
    open_port();
    c.block();
    pc.line().inject("A");
    pc.machine().wait_until_idle();
    EXPECT_EQ(g_driver.received, "") << c.name;
    c.lift();
    pc.machine().wait_until_idle();
    EXPECT_EQ(g_driver.received, "A") << c.name;
  }
}

TEST(InterruptDelivery, NextRequestWaitsForEoi) {
  DriverRig pc;
  open_port();
  pc::setvect(kVector, [] {
    pc::inportb(reg(kIir));
    g_driver.received.push_back(static_cast<char>(pc::inportb(reg(kRbrThr))));
  });
  pc.line().inject("AB");
  pc.machine().wait_until_idle();
  EXPECT_EQ(g_driver.received, "A");
  pc::outportb(kPicCommand, kEoi);
  pc.machine().wait_until_idle();
  EXPECT_EQ(g_driver.received, "AB");
}

TEST(InterruptDelivery, UartsSharingAnIrqKeepItHighWhileEitherInterrupts) {
  Rig rig({.test_lines = {pc::Machine::kCom1Base, pc::Machine::kCom3Base}});
  g_driver.clear();
  for (std::uint16_t base : {pc::Machine::kCom1Base, pc::Machine::kCom3Base}) {
    pc::outportb(base + kIer, kIerReceivedData);
    pc::outportb(base + kMcr, kMcrOut2);
  }
  // Serves only the first UART that has a byte, so COM3 is served only if
  // the line stays high after COM1 has gone quiet.
  pc::setvect(kVector, [] {
    for (std::uint16_t base : {pc::Machine::kCom1Base, pc::Machine::kCom3Base}) {
      if (pc::inportb(base + kIir) == kIirReceivedData) {
        g_driver.received.push_back(static_cast<char>(pc::inportb(base + kRbrThr)));
        break;
      }
    }
    pc::outportb(kPicCommand, kEoi);
  });
  rig.line(pc::Machine::kCom3Base).inject("xy");
  rig.line(pc::Machine::kCom1Base).inject("12");
  pc::outportb(kPicMask, pc::inportb(kPicMask) & ~kIrq4Bit);
  rig.idle();
  EXPECT_EQ(g_driver.received, "12xy");
  rig.line(pc::Machine::kCom1Base).inject("3");  // and COM1 alone, with COM3 quiet
  rig.idle();
  EXPECT_EQ(g_driver.received, "12xy3");
}

TEST(InterruptDelivery, HardwareVectorsStartAtTheBiosHandler) {
  DriverRig pc;
  for (int v = 0; v < 256; ++v) {
    const bool hardware = v >= 0x08 && v <= 0x0F;
    EXPECT_EQ(pc::getvect(v) != nullptr, hardware) << v;
  }
  pc::InterruptHandler mine = [] {};
  pc::setvect(0x60, mine);
  EXPECT_EQ(pc::getvect(0x60), mine);
}

pc::InterruptHandler g_old_vector;

TEST(InterruptDelivery, BiosHandlerAcknowledgesTheController) {
  DriverRig pc;
  open_port();
  // A handler that leaves the EOI to the vector it replaced.
  g_old_vector = pc::getvect(kVector);
  pc::setvect(kVector, [] {
    pc::inportb(reg(kIir));
    g_driver.received.push_back(static_cast<char>(pc::inportb(reg(kRbrThr))));
    g_old_vector();
  });
  pc.line().inject("AB");
  pc.machine().wait_until_idle();
  EXPECT_EQ(g_driver.received, "AB");
}

}  // namespace
