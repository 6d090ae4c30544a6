// The serial driver against the virtual PC: the exact port accesses of
// opening, programming and closing the port, the interrupt vector and mask it
// leaves behind, and bytes through the handler in both directions.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "dos/dos.h"
#include "hardware/uart_8250.h"
#include "serial/async.h"
#include "support/program.h"

namespace {

using support::Rig;
using namespace pc::uart;
using Trace = std::vector<std::string>;

// Opens the serial driver on a simulated PC and checks what it did to the ports, the interrupt
// vectors and the lines. Most tests open COM2 with AsyncInit(1) and only then call record_io, so
// the trace holds just the call under test. The driver keeps its port, vector and masks in
// globals, which PortTable reads back directly. Tests that move bytes call wait_until_idle before
// counting, so that the handler has run. Later tests swap the trace for ring counts, lost bytes
// and what the line received.
constexpr std::uint16_t kPicMask = pc::Machine::kPicMaskPort;
constexpr std::uint8_t kInitialMask = pc::Machine::kPicInitialMask;
constexpr std::uint16_t kCom2 = pc::Machine::kCom2Base;

// The zero is a filler: a read is described by its port alone, so in(0x21) matches although the
// mask read there is 0xB8. A test that cares about the value read has to take it from io_trace().
std::string in(std::uint16_t port) { return support::describe({pc::IoAccess::kIn, port, 0}); }
std::string out(std::uint16_t port, std::uint8_t value) {
  return support::describe({pc::IoAccess::kOut, port, value});
}

bool shows(Rig& rig, const std::string& text) {
  return rig.screen_text().find(text) != std::string::npos;
}

TEST(AsyncInit, OpensThePortInOrder) {
  Rig rig(support::serial_port_lines());
  // Taken before the driver opens, so that the last check can show the vector really changed.
  const auto old_handler = pc::getvect(0x0B);
  rig.record_io();
  ASSERT_EQ(program::AsyncInit(1), 1);
  const Trace trace = rig.recorded_io();

  // The ports and values as numbers, not through the shared register map, so
  // that a wrong constant there cannot move the driver and this test together:
  // COM2 at 0x2F8 on IRQ 3, the 8259's mask at 0x21 (0xB8 as the BIOS left it).
  const Trace opening = {
      in(0x21),         out(0x21, 0xB0),                     // unmask IRQ 3
      in(0x2FB),        out(0x2FB, 0x00),                    // LCR: DLAB off
      out(0x2F9, 0x00), in(0x2F9),        out(0x2F9, 0x03),  // IER: received data and THR empty
  };
  // RBR, LSR, MSR and IIR.
  const Trace clearing_pass = {in(0x2F8), in(0x2FD), in(0x2FE), in(0x2FA)};
  const Trace closing = {in(0x2FC), out(0x2FC, 0x08)};  // MCR: OUT2 alone

  // Strictly greater, so at least one clearing pass must lie between the two ends: 7 opening and 2
  // closing accesses need a trace of 13 or more. It also keeps the iterator arithmetic below
  // within the trace.
  ASSERT_GT(trace.size(), opening.size() + closing.size());
  EXPECT_EQ(Trace(trace.begin(), trace.begin() + opening.size()), opening);
  EXPECT_EQ(Trace(trace.end() - closing.size(), trace.end()), closing);
  // The clearing passes repeat until the IIR shows nothing pending (bit 0).
  const std::size_t passes_end = trace.size() - closing.size();
  // Only whole passes of four reads may fill the middle; a stray access would leave a remainder.
  ASSERT_EQ((passes_end - opening.size()) % clearing_pass.size(), 0u);
  for (std::size_t i = opening.size(); i < passes_end; i += clearing_pass.size()) {
    EXPECT_EQ(Trace(trace.begin() + i, trace.begin() + i + clearing_pass.size()), clearing_pass);
    const bool last = i + clearing_pass.size() == passes_end;
    // The text trace carries no read values, so the raw trace is indexed at the same position. The
    // IIR is the fourth read of a pass: for the first pass, i = 7, that is entry 10.
    const std::uint8_t iir = rig.io_trace()[i + clearing_pass.size() - 1].value;
    // One comparison checks both directions: bit 0 is clear in each earlier pass and set in the
    // last, so the driver stops neither too early nor a pass too late.
    EXPECT_EQ((iir & 0x01) != 0, last) << "pass at " << i;
  }

  EXPECT_EQ(pc::getvect(0x0B), &program::AsyncISR);
  EXPECT_NE(old_handler, &program::AsyncISR);
}

// What a designation must select. The two masks are complements: enable is ANDed into the 8259's
// mask to clear the IRQ's bit, disable is ORed in to set it again, as 0xEF and 0x10 for IRQ 4.
struct PortRow {
  std::int16_t designation;
  std::uint16_t base;
  std::uint8_t vector, enable, disable;
};

std::ostream& operator<<(std::ostream& os, const PortRow& row) {
  return os << "designation " << row.designation;
}

class PortTable : public testing::TestWithParam<PortRow> {};

TEST_P(PortTable, SelectsBaseVectorAndMasks) {
  const PortRow& row = GetParam();
  Rig rig(support::serial_port_lines());
  const auto old_handler = pc::getvect(row.vector);
  rig.record_io();
  ASSERT_EQ(program::AsyncInit(row.designation), 1);
  const Trace opened = rig.recorded_io();
  EXPECT_EQ(program::Port, row.base);
  EXPECT_EQ(program::VectorNum, row.vector);
  EXPECT_EQ(program::EnableIRQ, row.enable);
  EXPECT_EQ(program::DisableIRQ, row.disable);
  // Entry 0 is the read of the mask, entry 1 its write: for IRQ 4, 0xB8 & 0xEF = 0xA8. Entry 2 is
  // the first access to the UART itself and so shows which base is in use.
  EXPECT_EQ(opened.at(1), out(kPicMask, kInitialMask & row.enable));
  EXPECT_EQ(opened.at(2), in(row.base + kLcr));
  EXPECT_EQ(pc::getvect(row.vector), &program::AsyncISR);

  rig.record_io();
  program::AsyncStop();
  // Stopping sets the same bit again, 0xA8 | 0x10 = 0xB8, which is the mask from before the
  // opening.
  EXPECT_EQ(rig.recorded_io().at(1), out(kPicMask, (kInitialMask & row.enable) | row.disable));
  EXPECT_EQ(pc::getvect(row.vector), old_handler);
}

// Designations 0 and 2 select the same port. Designation 3 has a base of its own but shares vector
// 0x0B and IRQ 3 with designation 1.
INSTANTIATE_TEST_SUITE_P(Designations, PortTable,
                         testing::Values(PortRow{0, 0x3F8, 0x0C, 0xEF, 0x10},
                                         PortRow{1, 0x2F8, 0x0B, 0xF7, 0x08},
                                         PortRow{2, 0x3F8, 0x0C, 0xEF, 0x10},
                                         PortRow{3, 0x2E8, 0x0B, 0xF7, 0x08}),
                         [](const testing::TestParamInfo<PortRow>& info) {
                           return "Designation" + std::to_string(info.param.designation);
                         });

class BadDesignation : public testing::TestWithParam<std::int16_t> {};

// The designation has to be rejected before the first port access. Both vectors are compared
// because either could be the one wrongly taken.
TEST_P(BadDesignation, IsRefusedTouchingNothing) {
  Rig rig(support::serial_port_lines());
  const auto vector_b = pc::getvect(0x0B);
  const auto vector_c = pc::getvect(0x0C);
  rig.record_io();
  EXPECT_EQ(program::AsyncInit(GetParam()), 0);
  EXPECT_EQ(rig.recorded_io(), Trace{});
  EXPECT_EQ(pc::getvect(0x0B), vector_b);
  EXPECT_EQ(pc::getvect(0x0C), vector_c);
  // The message starts on a line of its own.
  EXPECT_TRUE(shows(rig, "\nBad port designation")) << rig.screen_text();
}

// 4 and -1 lie just outside the table's 0 to 3; 100 is far beyond it.
INSTANTIATE_TEST_SUITE_P(OutsideTheTable, BadDesignation, testing::Values(4, -1, 100),
                         [](const testing::TestParamInfo<std::int16_t>& info) {
                           const int d = info.param;
                           // Google Test accepts no minus sign in a test name, so -1 becomes
                           // "Minus1".
                           return (d < 0 ? "Minus" : "") + std::to_string(d < 0 ? -d : d);
                         });

// Designation 3 points at 0x2E8, where this rig has no UART. The failed opening must undo its own
// steps, or IRQ 3 would stay unmasked with the driver's handler behind it.
TEST(AsyncInit, WithoutAUartPutsBackVectorAndMask) {
  Rig rig(support::serial_port_lines(/*with_com4=*/false));
  const auto old_handler = pc::getvect(0x0B);
  EXPECT_EQ(program::AsyncInit(3), 0);
  EXPECT_EQ(pc::getvect(0x0B), old_handler);
  EXPECT_EQ(pc::inportb(kPicMask), kInitialMask);
  EXPECT_TRUE(shows(rig, "UART not detected")) << rig.screen_text();
}

// The divisor is 115200 / baud, split into low and high: 300 baud gives 384 = 0x180, so 0x80 and
// 0x01; 110 gives 1047 = 0x417, the fraction dropped. The line field holds the settings the far
// end should see after the writes.
struct SetCase {
  const char* name;
  std::int16_t baud;
  std::uint16_t control;
  std::uint8_t low, high, lcr;
  pc::LineSettings line;
};

std::ostream& operator<<(std::ostream& os, const SetCase& c) { return os << c.name; }

class AsyncSetCases : public testing::TestWithParam<SetCase> {};

TEST_P(AsyncSetCases, WritesDivisorThenLineControl) {
  const SetCase& c = GetParam();
  Rig rig(support::serial_port_lines());
  ASSERT_EQ(program::AsyncInit(1), 1);
  rig.record_io();
  program::AsyncSet(c.baud, c.control);
  // The order matters: 0xFF sets the DLAB bit, which turns the data and IER ports into the divisor
  // latch. The last write sets the line format and clears DLAB, so the same two ports carry data
  // and interrupt enables again.
  EXPECT_EQ(rig.recorded_io(), (Trace{out(kCom2 + kLcr, 0xFF), out(kCom2 + kRbrThr, c.low),
                                      out(kCom2 + kIer, c.high), out(kCom2 + kLcr, c.lcr)}));
  EXPECT_EQ(rig.line(pc::Machine::kCom2Base).settings(), c.line);
}

// Bit 7 of the control value never reaches the LCR; a divisor above 255
// fills the high byte, and an odd one keeps its lowest bit.
INSTANTIATE_TEST_SUITE_P(
    Rates, AsyncSetCases,
    testing::Values(SetCase{"Default", 2400, 0x03, 0x30, 0x00, 0x03, {2400, 8, 'N', 1}},
                    SetCase{"SevenEven", 1200, 0x1A, 0x60, 0x00, 0x1A, {1200, 7, 'E', 1}},
                    SetCase{"Bit7Cleared", 2400, 0x83, 0x30, 0x00, 0x03, {2400, 8, 'N', 1}},
                    SetCase{"HighByte", 300, 0x0F, 0x80, 0x01, 0x0F, {300, 8, 'O', 2}},
                    SetCase{"OddDivisor", 110, 0x03, 0x17, 0x04, 0x03, {110, 8, 'N', 1}}),
    [](const testing::TestParamInfo<SetCase>& info) { return info.param.name; });

// A divisor cannot be formed from a rate of zero, so the call must return before it touches the
// LCR, leaving the port as it was.
TEST(AsyncSet, ZeroBaudWritesNothing) {
  Rig rig(support::serial_port_lines());
  ASSERT_EQ(program::AsyncInit(1), 1);
  rig.record_io();
  program::AsyncSet(0, 3);
  EXPECT_EQ(rig.recorded_io(), Trace{});
  EXPECT_TRUE(shows(rig, "No baud rate specified"));
}

TEST(AsyncHand, AlwaysRaisesOut2) {
  Rig rig(support::serial_port_lines());
  ASSERT_EQ(program::AsyncInit(1), 1);
  rig.record_io();
  program::AsyncHand(0);
  program::AsyncHand(3);
  // 3 | 0x08 = 0x0B: the caller's DTR and RTS bits pass through and OUT2 is added. On a PC, OUT2
  // gates the UART's interrupt line, so without it the handler would not be called.
  EXPECT_EQ(rig.recorded_io(), (Trace{out(kCom2 + kMcr, 0x08), out(kCom2 + kMcr, 0x0B)}));
  EXPECT_TRUE(rig.line(pc::Machine::kCom2Base).dtr());
  EXPECT_TRUE(rig.line(pc::Machine::kCom2Base).rts());
}

TEST(AsyncStop, MasksTheLineAndLeavesTheMcr) {
  Rig rig(support::serial_port_lines());
  const auto old_handler = pc::getvect(0x0B);
  ASSERT_EQ(program::AsyncInit(1), 1);
  program::AsyncSet(2400, 3);
  program::AsyncHand(3);
  rig.record_io();
  program::AsyncStop();
  // The LCR is written back with DLAB clear before the IER is zeroed; with DLAB set, that zero
  // would land in the divisor's high byte. No MCR access appears, so DTR stays up after the port
  // is closed.
  EXPECT_EQ(rig.recorded_io(), (Trace{in(kPicMask), out(kPicMask, kInitialMask), in(kCom2 + kLcr),
                                      out(kCom2 + kLcr, 0x03), out(kCom2 + kIer, 0)}));
  EXPECT_EQ(pc::getvect(0x0B), old_handler);
  EXPECT_EQ(pc::inportb(kCom2 + kMcr), kMcrDtr | kMcrRts | kMcrOut2);
  EXPECT_TRUE(rig.line(pc::Machine::kCom2Base).dtr());
}

// Opening again without a stop must not save AsyncISR as the old handler, or the final stop would
// leave it installed. The third opening moves to COM1 and IRQ 4, yet one AsyncStop has to restore
// both vectors and both mask bits.
TEST(AsyncInit, RepeatedStartLeavesTheFirstVectorsAndNoUartEnabled) {
  Rig rig(support::serial_port_lines());
  const auto vector_b = pc::getvect(0x0B);
  const auto vector_c = pc::getvect(0x0C);
  ASSERT_EQ(program::AsyncInit(1), 1);
  ASSERT_EQ(program::AsyncInit(1), 1);
  ASSERT_EQ(program::AsyncInit(0), 1);
  EXPECT_EQ(pc::inportb(kCom2 + kIer), 0) << "the UART opened before is quiet";
  program::AsyncStop();

  EXPECT_EQ(pc::getvect(0x0B), vector_b);
  EXPECT_EQ(pc::getvect(0x0C), vector_c);
  EXPECT_EQ(pc::inportb(kPicMask), kInitialMask);
  EXPECT_EQ(pc::inportb(pc::Machine::kCom1Base + kIer), 0);
}

TEST(Handler, ReceivesEveryByteValueUnchanged) {
  Rig rig(support::serial_port_lines());
  ASSERT_EQ(program::AsyncInit(1), 1);
  std::string bytes;
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  rig.line(pc::Machine::kCom2Base).inject(bytes);
  rig.machine().wait_until_idle();

  // The count comes first because AsyncIn also returns 0 for an empty ring, so the byte 0 alone
  // would prove nothing.
  ASSERT_EQ(program::AsyncInStat(), 256);
  for (int b = 0; b < 256; ++b) {
    ASSERT_EQ(static_cast<std::uint8_t>(program::AsyncIn()), b);
  }
  EXPECT_EQ(program::AsyncInStat(), 0);
}

// The ring has 8192 slots but holds 8191 bytes, since equal head and tail mean empty. Of 8194
// injected bytes the first 8191 are kept and the 3 newest are lost.
TEST(Handler, FullReceiveRingKeepsWhatItHoldsAndThePcCountsTheRestOnTheirPort) {
  Rig rig(support::serial_port_lines());
  ASSERT_EQ(program::AsyncInit(1), 1);
  std::string bytes;
  for (int i = 0; i < 8191 + 3; ++i) bytes.push_back(static_cast<char>('a' + i % 26));
  rig.line(pc::Machine::kCom2Base).inject(bytes);
  rig.machine().wait_until_idle();

  EXPECT_EQ(program::AsyncInStat(), 8191);
  EXPECT_EQ(rig.machine().lost_bytes(pc::Machine::kCom2Base), 3u);
  std::string taken;
  while (program::AsyncInStat() != 0) taken.push_back(static_cast<char>(program::AsyncIn()));
  EXPECT_EQ(taken, bytes.substr(0, 8191));

  // Designation 3 is the UART at 0x2E8: its losses are its own.
  ASSERT_EQ(program::AsyncInit(3), 1);
  // The loop above emptied the ring, so it takes 8191 bytes again: 8196 injected less 8191 leaves
  // 5 lost.
  rig.line(pc::Machine::kCom4Base).inject(bytes + "xy");
  rig.machine().wait_until_idle();
  EXPECT_EQ(rig.machine().lost_bytes(pc::Machine::kCom4Base), 5u);
  EXPECT_EQ(rig.machine().lost_bytes(pc::Machine::kCom2Base), 3u);
  EXPECT_EQ(rig.machine().lost_bytes(pc::Machine::kCom1Base), 0u);
}

TEST(Handler, SendsQueuedBytesThenSwitchesTheTransmitInterruptOff) {
  Rig rig(support::serial_port_lines());
  ASSERT_EQ(program::AsyncInit(1), 1);
  program::send_string("at\xFF");
  rig.machine().wait_until_idle();
  EXPECT_EQ(rig.line(pc::Machine::kCom2Base).sent(), "at\xFF");
  // Only the received data bit remains, so the handler has cleared the transmit bit once the ring
  // ran empty.
  EXPECT_EQ(pc::inportb(kCom2 + kIer), kIerReceivedData);
  const auto waits = rig.clock().waits();
  ASSERT_EQ(waits.size(), 3u);
  // One wait of 40 ms for each of the three characters.
  for (const auto& wait : waits) EXPECT_EQ(wait.duration_us, 40'000u);
}

TEST(SendString, EmptyStringSendsNothingAndDoesNotWait) {
  Rig rig(support::serial_port_lines());
  ASSERT_EQ(program::AsyncInit(1), 1);
  rig.record_io();
  program::send_string("");
  EXPECT_EQ(rig.recorded_io(), Trace{});
  EXPECT_TRUE(rig.clock().waits().empty());
}

// Each byte value occurs once, so a lost, repeated or reordered byte shows in the comparison.
TEST(AsyncOut, FullTransmitRingWaitsForRoom) {
  Rig rig(support::serial_port_lines());
  ASSERT_EQ(program::AsyncInit(1), 1);
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(static_cast<char>(i));
  // With interrupts off nothing drains: the ring fills to its 255 bytes.
  pc::disable();
  for (int i = 0; i < 255; ++i) program::AsyncOut(static_cast<std::uint8_t>(bytes[i]));
  pc::enable();
  // Interrupts must be back on before this call: a full ring is drained by the handler, and
  // waiting for room with them off would not end.
  program::AsyncOut(static_cast<std::uint8_t>(bytes[255]));
  rig.machine().wait_until_idle();
  EXPECT_EQ(rig.line(pc::Machine::kCom2Base).sent(), bytes);
}

struct ReceiveCase {
  const char* name;
  const char* bytes;
  std::size_t size;
  const char* text;
  std::uint16_t left_waiting;
};

std::ostream& operator<<(std::ostream& os, const ReceiveCase& c) { return os << c.name; }

class ReceiveStringCases : public testing::TestWithParam<ReceiveCase> {};

// The buffer holds four bytes: three characters and the terminator.
TEST_P(ReceiveStringCases, CollectsTheWaitingBytes) {
  const ReceiveCase& c = GetParam();
  Rig rig(support::serial_port_lines());
  ASSERT_EQ(program::AsyncInit(1), 1);
  rig.line(pc::Machine::kCom2Base).inject(std::string(c.bytes, c.size));
  rig.machine().wait_until_idle();
  // Filled without a terminator, so the string comparison holds only if receive_string writes one.
  char s[4] = {'z', 'z', 'z', 'z'};
  program::receive_string(s, sizeof s);
  EXPECT_STREQ(s, c.text);
  EXPECT_EQ(program::AsyncInStat(), c.left_waiting);
}

// CR and LF are consumed but not kept, and reading goes on past them: "a\r\nb" gives "ab". In the
// last case the buffer is full after "abc", and "def" stays in the ring for the next call.
INSTANTIATE_TEST_SUITE_P(Lines, ReceiveStringCases,
                         testing::Values(ReceiveCase{"Cr", "OK\r", 3, "OK", 0},
                                         ReceiveCase{"CrLf", "OK\r\n", 4, "OK", 0},
                                         ReceiveCase{"WrittenOver", "a\r\nb", 4, "ab", 0},
                                         ReceiveCase{"Full", "abcdef", 6, "abc", 3}),
                         [](const testing::TestParamInfo<ReceiveCase>& info) {
                           return info.param.name;
                         });

// With nothing waiting, not even a terminator is written, so a caller sees the buffer's old
// contents.
TEST(ReceiveString, LeavesTheBufferAloneWhenNothingWaits) {
  Rig rig(support::serial_port_lines());
  ASSERT_EQ(program::AsyncInit(1), 1);
  char s[4] = "zz";
  program::receive_string(s, sizeof s);
  EXPECT_STREQ(s, "zz");
}

}  // namespace
