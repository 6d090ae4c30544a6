// The UART's registers as the 8250/16450 datasheet describes them: interrupt
// identification and its priorities, THR-empty rules, the divisor latch,
// line and modem status, loopback and the scratch register.
#include <gtest/gtest.h>

#include "support/uart_fakes.h"

namespace {

using namespace pc::uart;
using support::UartUnderTest;

TEST(UartRegisters, ResetState) {
  UartUnderTest t;
  EXPECT_EQ(t.in(kIir), kIirNoInterrupt);
  EXPECT_EQ(t.in(kLsr), kLsrThrEmpty | kLsrTransmitterEmpty);
  EXPECT_EQ(t.in(kIer), 0);
  EXPECT_EQ(t.in(kMcr), 0);
  EXPECT_FALSE(t.host.interrupt);
}

TEST(UartRegisters, IirReportsCausesInPriorityOrderAndEachReadClearsItsOwn) {
  UartUnderTest t;
  t.out(kIer, 0x0F);
  // Loopback makes all four causes: two characters overrun the receiver, the
  // holding register is empty again, and the looped-back MCR bits are deltas.
  t.out(kMcr, kMcrLoopback | kMcrDtr);
  t.out(kRbrThr, 'a');
  t.out(kRbrThr, 'b');

  EXPECT_EQ(t.in(kIir), kIirLineStatus);
  EXPECT_EQ(t.in(kLsr) & (kLsrOverrun | kLsrDataReady), kLsrOverrun | kLsrDataReady);
  EXPECT_EQ(t.in(kIir), kIirReceivedData);
  EXPECT_EQ(t.in(kRbrThr), 'b');
  EXPECT_EQ(t.in(kIir), kIirThrEmpty);
  EXPECT_EQ(t.in(kIir), kIirModemStatus);
  EXPECT_EQ(t.in(kMsr), kMsrDeltaDsr | kMsrDsr);
  EXPECT_EQ(t.in(kIir), kIirNoInterrupt);
}

TEST(UartRegisters, DisabledCausesAreNotReported) {
  UartUnderTest t;
  t.receive("x");
  t.out(kIer, kIerThrEmpty);
  EXPECT_EQ(t.in(kIir), kIirThrEmpty);  // data is ready but its interrupt is off
  EXPECT_EQ(t.in(kIir), kIirNoInterrupt);
}

TEST(UartRegisters, ThrEmptyIsRaisedByEnablingItAndClearedByIirOrThr) {
  UartUnderTest t;
  t.out(kIer, kIerThrEmpty | kIerReceivedData);
  EXPECT_EQ(t.in(kIir), kIirThrEmpty);
  EXPECT_EQ(t.in(kIir), kIirNoInterrupt);  // the read acknowledged it
  t.out(kIer, kIerReceivedData);
  EXPECT_EQ(t.in(kIir), kIirNoInterrupt);

  // Writing the enable again, even over an enable, raises it again.
  t.out(kIer, kIerThrEmpty | kIerReceivedData);
  t.in(kIir);
  t.out(kIer, kIerThrEmpty | kIerReceivedData);
  EXPECT_EQ(t.in(kIir), kIirThrEmpty);

  // A read that reports a higher cause leaves THR-empty pending.
  t.out(kIer, kIerThrEmpty | kIerReceivedData);
  t.receive("x");
  EXPECT_EQ(t.in(kIir), kIirReceivedData);
  t.in(kRbrThr);
  EXPECT_EQ(t.in(kIir), kIirThrEmpty);
}

TEST(UartRegisters, PacedThrFillsWhileTheShiftRegisterSends) {
  UartUnderTest t(/*pace=*/true);
  t.program_2400_8n1();
  t.out(kIer, kIerThrEmpty);
  t.in(kIir);

  t.out(kRbrThr, '1');  // straight into the shift register: THR empty again
  EXPECT_EQ(t.in(kLsr), kLsrThrEmpty);
  EXPECT_EQ(t.in(kIir), kIirThrEmpty);
  t.out(kRbrThr, '2');  // waits in THR
  EXPECT_EQ(t.in(kLsr), 0);
  EXPECT_EQ(t.in(kIir), kIirNoInterrupt);
  t.out(kIer, kIerThrEmpty);  // the enable raises nothing while THR is full
  EXPECT_EQ(t.in(kIir), kIirNoInterrupt);
  EXPECT_EQ(t.line.sent, "");

  t.host.fire_timers();
  EXPECT_EQ(t.line.sent, "1");
  EXPECT_EQ(t.in(kLsr), kLsrThrEmpty);
  EXPECT_EQ(t.in(kIir), kIirThrEmpty);
  t.host.fire_timers();
  EXPECT_EQ(t.line.sent, "12");
  EXPECT_EQ(t.in(kLsr), kLsrThrEmpty | kLsrTransmitterEmpty);
}

// A THR-empty interrupt not yet acknowledged is taken back when a byte fills
// THR again.
TEST(UartRegisters, PacedThrWriteTakesBackAPendingThrEmpty) {
  UartUnderTest t(/*pace=*/true);
  t.program_2400_8n1();
  t.out(kIer, kIerThrEmpty);
  t.out(kRbrThr, '1');  // to the shift register: THR empty, pending again
  t.out(kRbrThr, '2');  // waits in THR
  EXPECT_EQ(t.in(kLsr), 0);
  EXPECT_EQ(t.in(kIir), kIirNoInterrupt);
}

TEST(UartRegisters, UnpacedThrGoesToTheLineAtOnce) {
  UartUnderTest t;
  t.out(kIer, kIerThrEmpty);
  t.in(kIir);
  t.out(kRbrThr, 'z');
  EXPECT_EQ(t.line.sent, "z");
  EXPECT_EQ(t.in(kLsr), kLsrThrEmpty | kLsrTransmitterEmpty);
  EXPECT_EQ(t.in(kIir), kIirThrEmpty);
  EXPECT_TRUE(t.host.timers.empty());
}

TEST(UartRegisters, DivisorLatchSharesTheDataAndIerPortsWhileDlabIsSet) {
  UartUnderTest t;
  t.out(kIer, kIerReceivedData);
  t.out(kLcr, kLcrDlab);
  t.out(kRbrThr, 0x60);
  t.out(kIer, 0x01);
  EXPECT_EQ(t.in(kRbrThr), 0x60);
  EXPECT_EQ(t.in(kIer), 0x01);
  t.out(kLcr, 0x03);
  EXPECT_EQ(t.in(kIer), kIerReceivedData);
  EXPECT_EQ(t.uart.settings().baud, 115200u / 0x160);
  EXPECT_TRUE(t.line.sent.empty());
  // A new low byte replaces the old one whole.
  t.out(kLcr, kLcrDlab);
  t.out(kRbrThr, 0x07);
  t.out(kRbrThr, 0x30);
  EXPECT_EQ(t.in(kRbrThr), 0x30);
  EXPECT_EQ(t.in(kIer), 0x01);
}

TEST(UartRegisters, LineHearsTheRateAndFormatOnceDlabClears) {
  UartUnderTest t;
  // A driver's rate change: a placeholder LCR with DLAB, the divisor, the format.
  t.out(kLcr, 0xFF);
  t.out(kRbrThr, 96);
  t.out(kIer, 0);
  EXPECT_TRUE(t.line.configured.empty());
  t.out(kLcr, 0x1A);
  ASSERT_EQ(t.line.configured.size(), 1u);
  EXPECT_EQ(t.line.configured[0], (pc::LineSettings{1200, 7, 'E', 1}));
  t.out(kLcr, 0x1A);  // unchanged: not told again
  EXPECT_EQ(t.line.configured.size(), 1u);
}

TEST(UartRegisters, LcrDecodesToLineSettings) {
  struct Case {
    std::uint8_t lcr;
    std::uint16_t divisor;
    pc::LineSettings expected;
  };
  const Case cases[] = {
      {0x03, 48, {2400, 8, 'N', 1}},  {0x1A, 96, {1200, 7, 'E', 1}}, {0x0B, 12, {9600, 8, 'O', 1}},
      {0x07, 1, {115200, 8, 'N', 2}}, {0x2B, 48, {2400, 8, 'M', 1}}, {0x3B, 48, {2400, 8, 'S', 1}},
      {0x00, 0, {0, 5, 'N', 1}},
  };
  for (const Case& c : cases) {
    UartUnderTest t;
    t.out(kLcr, kLcrDlab);
    t.out(kRbrThr, static_cast<std::uint8_t>(c.divisor));
    t.out(kIer, static_cast<std::uint8_t>(c.divisor >> 8));
    t.out(kLcr, c.lcr);
    EXPECT_EQ(t.uart.settings(), c.expected) << "LCR " << int{c.lcr};
    ASSERT_FALSE(t.line.configured.empty());
    EXPECT_EQ(t.line.configured.back(), c.expected) << "LCR " << int{c.lcr};
  }
}

TEST(UartRegisters, LineStatusBits) {
  UartUnderTest t;
  t.receive("ab");
  EXPECT_EQ(t.in(kLsr), kLsrDataReady | kLsrThrEmpty | kLsrTransmitterEmpty);
  EXPECT_EQ(t.in(kRbrThr), 'a');
  EXPECT_EQ(t.in(kLsr)&kLsrDataReady, kLsrDataReady);  // the next one moved up
  EXPECT_EQ(t.in(kRbrThr), 'b');
  EXPECT_EQ(t.in(kLsr)&kLsrDataReady, 0);
  // Line bytes are never overrun: they wait for RBR to be read.
  t.receive("cde");
  EXPECT_EQ(t.in(kLsr)&kLsrOverrun, 0);
  EXPECT_EQ(t.uart.backlog(), 3u);
}

TEST(UartRegisters, ModemStatusFromTheLineWithDeltasClearedOnRead) {
  UartUnderTest t;
  t.out(kIer, kIerModemStatus);
  t.uart.set_modem_status({.cts = true, .dsr = true, .ri = true, .dcd = true});
  EXPECT_EQ(t.in(kIir), kIirModemStatus);
  // RI rising is not a delta; only its trailing edge is.
  EXPECT_EQ(t.in(kMsr),
            kMsrCts | kMsrDsr | kMsrRi | kMsrDcd | kMsrDeltaCts | kMsrDeltaDsr | kMsrDeltaDcd);
  EXPECT_EQ(t.in(kIir), kIirNoInterrupt);
  EXPECT_EQ(t.in(kMsr), kMsrCts | kMsrDsr | kMsrRi | kMsrDcd);
  t.uart.set_modem_status({.cts = true, .dsr = true, .ri = false, .dcd = false});
  EXPECT_EQ(t.in(kMsr), kMsrCts | kMsrDsr | kMsrTrailingRi | kMsrDeltaDcd);
  t.uart.set_modem_status({.cts = true, .dsr = true, .ri = false, .dcd = false});
  EXPECT_EQ(t.in(kIir), kIirNoInterrupt);  // no change, no delta
}

TEST(UartRegisters, LoopbackWiresOutputsToInputsAndKeepsTheLineOut) {
  struct Case {
    std::uint8_t mcr;
    std::uint8_t msr_status;
  };
  const Case cases[] = {{kMcrRts, kMsrCts},
                        {kMcrDtr, kMsrDsr},
                        {kMcrOut1, kMsrRi},
                        {kMcrOut2, kMsrDcd},
                        {0x0F, kMsrCts | kMsrDsr | kMsrRi | kMsrDcd}};
  for (const Case& c : cases) {
    UartUnderTest t;
    t.uart.set_modem_status({.cts = false, .dsr = true, .ri = false, .dcd = true});
    t.in(kMsr);
    t.out(kMcr, kMcrLoopback | c.mcr);
    EXPECT_EQ(t.in(kMsr)&0xF0, c.msr_status) << "MCR " << int{c.mcr};
  }

  UartUnderTest t;
  t.out(kMcr, kMcrDtr | kMcrRts | kMcrOut2);
  t.out(kIer, kIerReceivedData);
  t.out(kMcr, kMcrLoopback | kMcrDtr | kMcrRts | kMcrOut2);
  t.receive("L");  // the line's byte waits while the receiver hears itself
  t.out(kRbrThr, 'x');
  EXPECT_EQ(t.line.sent, "");
  EXPECT_EQ(t.in(kIir), kIirReceivedData);
  EXPECT_FALSE(t.host.interrupt);  // the chip holds OUT2 inactive in loopback
  EXPECT_EQ(t.in(kRbrThr), 'x');
  t.out(kMcr, kMcrDtr | kMcrRts | kMcrOut2);
  EXPECT_EQ(t.in(kRbrThr), 'L');
  // DTR and RTS dropped to the line for the loopback and came back after it.
  EXPECT_EQ(t.line.controls,
            (std::vector<std::pair<bool, bool>>{{true, true}, {false, false}, {true, true}}));
}

TEST(UartRegisters, InterruptPinNeedsOut2) {
  UartUnderTest t;
  t.out(kIer, kIerReceivedData);
  t.receive("x");
  EXPECT_FALSE(t.host.interrupt);
  t.out(kMcr, kMcrOut2);
  EXPECT_TRUE(t.host.interrupt);
  t.in(kRbrThr);
  EXPECT_FALSE(t.host.interrupt);
  // A change on the modem status lines raises it at once, before any read.
  t.out(kIer, kIerModemStatus);
  t.uart.set_modem_status({.cts = true, .dsr = false, .ri = false, .dcd = false});
  EXPECT_TRUE(t.host.interrupt);
}

TEST(UartRegisters, ScratchRegisterHoldsAByte) {
  UartUnderTest t;
  t.out(kScr, 0xA5);
  EXPECT_EQ(t.in(kScr), 0xA5);
  EXPECT_EQ(t.in(kIir), kIirNoInterrupt);
}

TEST(UartRegisters, BacklogKeepsEveryByteAndTellsTheLineWhenItDrainsLow) {
  UartUnderTest t;
  std::string bytes;
  for (std::size_t i = 0; i < pc::Uart::kUnpacedBacklog + 10; ++i) {
    bytes.push_back(static_cast<char>('a' + i % 26));
  }
  t.receive(bytes);
  EXPECT_EQ(t.uart.backlog(), bytes.size());
  std::string got;
  while (t.uart.backlog() >= pc::Uart::kUnpacedBacklog / 4) {
    EXPECT_EQ(t.line.ready_calls, 0);
    got.push_back(static_cast<char>(t.in(kRbrThr)));
  }
  EXPECT_EQ(t.line.ready_calls, 1);
  while (t.in(kLsr)&kLsrDataReady) got.push_back(static_cast<char>(t.in(kRbrThr)));
  EXPECT_EQ(got, bytes);
  EXPECT_EQ(t.line.ready_calls, 1);
}

// Unpaced, a character goes up into RBR only while the program's buffer has
// room for it and the one a handler may be holding: a driver with a buffer of
// ten that never empties it gets ten characters and the rest wait, then flow
// once it has room. Room the buffer lost to something else (another port it
// served) counts once the program sets the port up again.
TEST(UartRegisters, UnpacedCharactersWaitForTheProgramsRoom) {
  UartUnderTest t;
  std::string buffer;  // the driver's, ten characters
  auto take = [&] {
    while (t.in(kLsr)&kLsrDataReady) {
      const char byte = static_cast<char>(t.in(kRbrThr));
      buffer.push_back(byte);
      t.host.program_room_left = 10 - buffer.size();
    }
  };
  t.host.program_room_left = 10;
  t.receive("abcdefghijklmnopqrstuvwxyz");
  take();
  EXPECT_EQ(buffer, "abcdefghij");
  EXPECT_TRUE(t.host.waiting);
  buffer.clear();
  t.host.program_room_left = 10;
  t.uart.program_made_room();
  take();
  EXPECT_EQ(buffer, "klmnopqrst");

  // Three go up with room for many; then the buffer is all but full from
  // elsewhere, and the program sets the port up again.
  buffer.clear();
  t.host.program_room_left = 10;
  t.uart.program_made_room();
  t.in(kRbrThr);  // 'u' read; 'v' goes up
  t.host.program_room_left = 1;
  t.out(kIer, 0x01);
  t.in(kRbrThr);  // 'v' read
  EXPECT_FALSE(t.in(kLsr)&kLsrDataReady);
  EXPECT_EQ(t.uart.backlog(), 4u);  // w-z wait
}

TEST(UartRegisters, PacedCharactersWaitForADivisor) {
  UartUnderTest t(/*pace=*/true);
  t.out(kRbrThr, 'q');
  t.receive("r");
  EXPECT_TRUE(t.host.timers.empty());  // no rate programmed: no clock
  t.program_2400_8n1();
  EXPECT_EQ(t.host.fire_timers(), (std::vector<std::uint64_t>{4167, 4167}));
  EXPECT_EQ(t.line.sent, "q");
  EXPECT_EQ(t.in(kRbrThr), 'r');
}

// Paced, a character's time on the wire follows the last one's, not the
// moment the machine looked: a machine that looks late finds every character
// whose time has come, and only the program's own slowness in reading holds
// the wire back (counted from when it read, less how late the machine was in
// putting the character there).
TEST(UartRegisters, PacedReceiverHoldsTheWireForASlowReaderNotForALateMachine) {
  UartUnderTest t(/*pace=*/true);
  t.program_2400_8n1();  // 4167 us a character
  t.receive("abcd");
  t.host.now = 10'000;  // the machine looks 5833 us after 'a' arrived
  EXPECT_EQ(t.host.fire_timers(), (std::vector<std::uint64_t>{4167}));
  // 'b' arrived at 8334, behind 'a', and waits in the shift register.
  EXPECT_TRUE(t.host.timers.empty());
  EXPECT_EQ(t.in(kRbrThr), 'a');
  // 'c' started at 8334, as 'b' went up: it arrives at 12501.
  EXPECT_EQ(t.host.fire_timers(), (std::vector<std::uint64_t>{2501}));
  EXPECT_EQ(t.host.now, 12'501u);
  // 'b' went up at 8334 and is read 10 ms after it went in: 'c' leaves the
  // shift register then, at 18334 on the wire's time, and 'd' starts.
  t.host.now = 20'000;
  EXPECT_EQ(t.in(kRbrThr), 'b');
  EXPECT_EQ(t.host.fire_timers(), (std::vector<std::uint64_t>{2501}));
  EXPECT_EQ(t.in(kRbrThr), 'c');
  EXPECT_EQ(t.in(kRbrThr), 'd');
  EXPECT_EQ(t.uart.backlog(), 0u);
}

}  // namespace
