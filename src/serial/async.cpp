// ASYNC: the interrupt-driven UART driver. One port at a time; the handler
// moves one byte per interrupt between the UART and the two rings.
#include "serial/async.h"

#include "dos/dos.h"
#include "dos/stdio.h"
#include "hardware/uart_8250.h"

namespace program {

std::int8_t RecBuffer[RecMask + 1];
std::int8_t TransBuffer[TransMask + 1];
std::atomic<std::uint16_t> RecHead{0};
std::atomic<std::uint16_t> RecTail{0};
std::atomic<std::uint16_t> TransHead{0};
std::atomic<std::uint16_t> TransTail{0};

std::uint16_t Port;
std::uint8_t VectorNum;
std::uint8_t EnableIRQ;
std::uint8_t DisableIRQ;
std::uint16_t THR, RDR, BRDL, BRDH, IER, IIR, LCR, MCR, LSR, MSR;

namespace {

constexpr std::uint16_t kPicCommand = 0x20;
constexpr std::uint16_t kPicMask = 0x21;
constexpr std::uint8_t kEndOfInterrupt = 0x20;
constexpr std::uint8_t kIirCauseBits = 0x06;
// A device whose IIR never reports "nothing pending" must not hang the start.
constexpr int kMaxClearingPasses = 16;
constexpr std::uint8_t kIerBoth = pc::uart::kIerReceivedData | pc::uart::kIerThrEmpty;
constexpr std::int16_t kRecSlots = RecMask + 1;
constexpr std::int16_t kTransSlots = TransMask + 1;

struct PortRow {
  std::uint16_t base;
  std::uint8_t vector;
  std::uint8_t enable_irq;
  std::uint8_t disable_irq;
};

// Designation 2 deliberately repeats designation 0.
constexpr PortRow kPortTable[] = {
    {0x3F8, 0x0C, 0xEF, 0x10},
    {0x2F8, 0x0B, 0xF7, 0x08},
    {0x3F8, 0x0C, 0xEF, 0x10},
    {0x2E8, 0x0B, 0xF7, 0x08},
};
constexpr int kPortCount = sizeof kPortTable / sizeof kPortTable[0];

pc::InterruptHandler oldvec = nullptr;
bool port_open = false;

void select_port(const PortRow& row) {
  Port = row.base;
  VectorNum = row.vector;
  EnableIRQ = row.enable_irq;
  DisableIRQ = row.disable_irq;
  THR = RDR = BRDL = Port + pc::uart::kRbrThr;
  BRDH = IER = Port + pc::uart::kIer;
  IIR = Port + pc::uart::kIir;
  LCR = Port + pc::uart::kLcr;
  MCR = Port + pc::uart::kMcr;
  LSR = Port + pc::uart::kLsr;
  MSR = Port + pc::uart::kMsr;
}

void clear_divisor_latch_bit() { pc::outportb(LCR, pc::inportb(LCR) & ~pc::uart::kLcrDlab); }

void receive_byte() {
  const std::uint8_t byte = pc::inportb(RDR);
  const std::uint16_t head = RecHead.load(std::memory_order_relaxed);
  const std::uint16_t next = wrap(head, RecMask);
  // A full ring keeps what it holds; the head never runs onto the tail. The
  // PC keeps the count of what was dropped.
  if (next == RecTail.load(std::memory_order_acquire)) {
    pc::report_lost_byte(Port);
    return;
  }
  RecBuffer[head] = static_cast<std::int8_t>(byte);
  RecHead.store(next, std::memory_order_release);
}

void transmit_byte() {
  const std::uint16_t tail = TransTail.load(std::memory_order_relaxed);
  if (tail == TransHead.load(std::memory_order_acquire)) {
    pc::outportb(IER, pc::uart::kIerReceivedData);
    return;
  }
  pc::outportb(THR, static_cast<std::uint8_t>(TransBuffer[tail]));
  TransTail.store(wrap(tail, TransMask), std::memory_order_release);
}

std::uint16_t ring_count(std::uint16_t head, std::uint16_t tail, std::int16_t slots) {
  auto count = static_cast<std::int16_t>(head - tail);
  if (count < 0) count = static_cast<std::int16_t>(count + slots);
  return static_cast<std::uint16_t>(count);
}

}  // namespace

std::int16_t AsyncInit(std::int16_t CommPort) {
  if (CommPort < 0 || CommPort >= kPortCount) {
    pc::write_stdout_line("\nBad port designation");
    return 0;
  }
  // Only one port is served: the one open before is closed first, so its
  // UART cannot interrupt any more and the vector found at the first start
  // stays the one to put back.
  if (port_open) AsyncStop();
  select_port(kPortTable[CommPort]);
  AsyncClear();

  oldvec = pc::getvect(VectorNum);
  pc::setvect(VectorNum, AsyncISR);
  const std::uint8_t old_mask = pc::inportb(kPicMask);
  pc::outportb(kPicMask, old_mask & EnableIRQ);

  clear_divisor_latch_bit();
  pc::outportb(IER, 0);
  if (pc::inportb(IER) != 0) {
    pc::outportb(kPicMask, old_mask);
    pc::setvect(VectorNum, oldvec);
    pc::write_stdout_line("UART not detected");
    return 0;
  }
  pc::outportb(IER, kIerBoth);

  for (int pass = 0; pass < kMaxClearingPasses; ++pass) {
    pc::inportb(RDR);
    pc::inportb(LSR);
    pc::inportb(MSR);
    if (pc::inportb(IIR) & pc::uart::kIirNoInterrupt) break;
  }

  pc::outportb(MCR, pc::inportb(MCR) | pc::uart::kMcrOut2);
  port_open = true;
  AsyncClear();
  return 1;
}

void AsyncStop() {
  if (!port_open) return;
  pc::outportb(kPicMask, pc::inportb(kPicMask) | DisableIRQ);
  clear_divisor_latch_bit();
  pc::outportb(IER, 0);
  pc::setvect(VectorNum, oldvec);
  port_open = false;
}

void AsyncSet(std::int16_t Baud, std::uint16_t Control) {
  if (Baud == 0) {
    pc::write_stdout_line("No baud rate specified");
    return;
  }
  const auto divisor = static_cast<std::uint16_t>(
      static_cast<std::int32_t>(pc::uart::kClockDivisorBase) / static_cast<std::int32_t>(Baud));
  pc::disable();
  // 0xFF sets the divisor latch bit along with all the others until the
  // line control value goes in.
  pc::outportb(LCR, 0xFF);
  pc::outportb(BRDL, divisor & 0xFF);
  pc::outportb(BRDH, divisor >> 8);
  pc::outportb(LCR, Control & 0x7F);
  pc::enable();
}

void AsyncHand(std::uint16_t Hand) {
  pc::outportb(MCR, static_cast<std::uint8_t>(Hand | pc::uart::kMcrOut2));
}

std::int8_t AsyncIn() {
  const std::uint16_t tail = RecTail.load(std::memory_order_relaxed);
  if (tail == RecHead.load(std::memory_order_acquire)) return 0;
  const std::int8_t c = RecBuffer[tail];
  RecTail.store(wrap(tail, RecMask), std::memory_order_release);
  return c;
}

void AsyncOut(std::uint8_t c) {
  const std::uint16_t head = TransHead.load(std::memory_order_relaxed);
  const std::uint16_t next = wrap(head, TransMask);
  // A full ring waits for the handler (on its own thread) to make room.
  while (next == TransTail.load(std::memory_order_acquire)) {
  }
  TransBuffer[head] = static_cast<std::int8_t>(c);
  TransHead.store(next, std::memory_order_release);
  pc::outportb(IER, kIerBoth);
}

std::uint16_t AsyncInStat() {
  return ring_count(RecHead.load(std::memory_order_acquire),
                    RecTail.load(std::memory_order_relaxed), kRecSlots);
}

std::uint16_t AsyncOutStat() {
  return ring_count(TransHead.load(std::memory_order_relaxed),
                    TransTail.load(std::memory_order_acquire), kTransSlots);
}

std::uint16_t AsyncStat() {
  const std::uint8_t lsr = pc::inportb(LSR);
  const std::uint8_t msr = pc::inportb(MSR);
  return static_cast<std::uint16_t>(msr << 8 | lsr);
}

void AsyncClear() {
  pc::disable();
  RecHead.store(0, std::memory_order_release);
  RecTail.store(0, std::memory_order_release);
  TransHead.store(0, std::memory_order_release);
  TransTail.store(0, std::memory_order_release);
  pc::enable();
}

void AsyncISR() {
  pc::disable();
  switch (pc::inportb(IIR) & kIirCauseBits) {
    case pc::uart::kIirReceivedData: receive_byte(); break;
    case pc::uart::kIirThrEmpty: transmit_byte(); break;
    default: break;
  }
  pc::enable();
  pc::outportb(kPicCommand, kEndOfInterrupt);
}

void send_string(const char* s) {
  for (; *s != '\0'; ++s) {
    AsyncOut(static_cast<std::uint8_t>(*s));
    pc::delay(40);
  }
}

void receive_string(char* s, std::uint16_t size) {
  if (size == 0 || AsyncInStat() == 0) return;
  std::uint16_t pos = 0;
  while (pos + 1 < size && AsyncInStat() != 0) {
    const char c = static_cast<char>(AsyncIn());
    s[pos] = c == '\r' ? '\0' : c;
    // CR and LF are written over by the next byte.
    if (c != '\r' && c != '\n') ++pos;
  }
  s[pos] = '\0';
}

std::uint16_t wrap(std::uint16_t x, std::uint16_t mask) {
  return static_cast<std::uint16_t>((x + 1) & mask);
}

}  // namespace program
