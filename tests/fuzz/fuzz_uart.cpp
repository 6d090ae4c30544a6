// The UART model at its registers, with a host whose timers fire in any order
// and a program whose receive room comes and goes: register reads and writes,
// bytes from the line, modem status changes and timer expiries. After every
// step the interrupt pin and the IIR must agree with IER, LSR and MSR and the
// modem status the line drove; the bytes read from RBR must be those the line
// gave, in order (one is lost only where LSR reported an overrun), and once
// the input ends every one of them must still come out.
//
// Input: the first byte's low bit turns pacing on. Then operations, each a
// byte whose value modulo kOperations picks it, followed by its argument byte
// (two for a write).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

#include "byte_reader.h"
#include "hardware/uart_8250.h"
#include "pc/uart.h"
#include "support/uart_fakes.h"

namespace {

using namespace pc::uart;

void require(bool ok) {
  if (!ok) __builtin_trap();
}

enum Operation : std::uint8_t {
  kWrite,
  kRead,
  kReceive,
  kModemStatus,
  kTimer,
  kProgramRoom,
  kOperations
};

// Line bytes are 7-bit and transmitted ones have the top bit set, so a byte
// in RBR tells which way it came.
constexpr std::uint8_t kLoopedBit = 0x80;
constexpr std::size_t kLineValues = 0x80;

class Host final : public pc::UartHost {
 public:
  void set_interrupt(bool level) override { interrupt = level; }
  std::uint64_t start_timer(std::uint64_t delay_us, std::function<void()> fn) override {
    timers.push_back({now + delay_us, std::move(fn)});
    return 0;
  }
  std::uint64_t now_us() const override { return now; }
  std::size_t program_room() const override { return room; }
  void waiting_for_program() override { waiting = true; }

  // Fires one of the timers started so far: each runs independently of the
  // others, so any order is one the machine's clock could produce, the
  // clock having reached the latest deadline fired so far (a timer that
  // fires after a later one is late).
  void fire(std::size_t pick) {
    if (timers.empty()) return;
    const auto at = timers.begin() + static_cast<std::ptrdiff_t>(pick % timers.size());
    auto [deadline_us, fn] = std::move(*at);
    timers.erase(at);
    now = std::max(now, deadline_us);
    fn();
  }

  bool interrupt = false;
  std::uint64_t now = 0;
  std::vector<std::pair<std::uint64_t, std::function<void()>>> timers;
  std::size_t room = SIZE_MAX;
  bool waiting = false;
};

class UartFuzz {
 public:
  explicit UartFuzz(bool pace) : uart_(line_, host_, pace) {}

  void step(fuzz::ByteReader& in) {
    switch (in.byte() % kOperations) {
      case kWrite: write(in.byte(), in.byte()); break;
      case kRead: read(in.byte() & 7); break;
      case kReceive: receive(in.byte()); break;
      case kModemStatus: {
        const std::uint8_t bits = in.byte();
        status_ = {.cts = (bits & 1) != 0,
                   .dsr = (bits & 2) != 0,
                   .ri = (bits & 4) != 0,
                   .dcd = (bits & 8) != 0};
        uart_.set_modem_status(status_);
        break;
      }
      case kTimer: host_.fire(in.byte()); break;
      case kProgramRoom: {
        // Mostly the few values around the two the receiver needs.
        const std::uint8_t value = in.byte();
        set_room(value < 0xC0 ? value % 4 : SIZE_MAX);
        break;
      }
    }
    check();
  }

  // Every byte the line gave comes out once the program has room, loopback
  // is off and a rate is set.
  void drain() {
    set_room(SIZE_MAX);
    write(kMcr, static_cast<std::uint8_t>(uart_.read(kMcr) & ~kMcrLoopback));
    const auto lcr = static_cast<std::uint8_t>(uart_.read(kLcr) & ~kLcrDlab);
    write(kLcr, lcr | kLcrDlab);
    write(kRbrThr, 1);
    write(kIer, 0);
    write(kLcr, lcr);
    check();
    for (std::size_t n = 2 * from_line_.size() + 4; n > 0 && !from_line_.empty(); --n) {
      while (!host_.timers.empty()) host_.fire(0);
      read_received();
      check();
    }
    require(line_may_have_dropped_ || from_line_.empty());
  }

 private:
  void write(std::uint8_t offset, std::uint8_t value) {
    offset &= 7;
    if (offset == kRbrThr && !dlab()) {
      value |= kLoopedBit;
      looped_.push_back(value);
    }
    uart_.write(offset, value);
  }

  void read(std::uint8_t offset) {
    if (offset == kRbrThr && !dlab()) {
      read_received();
    } else if (offset == kLsr) {
      read_lsr();
    } else if (offset == kMsr) {
      read_msr();
    } else {
      uart_.read(offset);
    }
  }

  // The line's bytes count up, so that each one waiting has a value of its
  // own and a byte out of order or lost shows as such.
  void receive(std::size_t count) {
    count = std::min({count, uart_.receive_room(), kLineValues - 1 - from_line_.size()});
    std::vector<std::uint8_t> bytes;
    while (bytes.size() < count) bytes.push_back(next_line_byte_++ % kLineValues);
    from_line_.insert(from_line_.end(), bytes.begin(), bytes.end());
    uart_.receive(bytes.data(), bytes.size());
  }

  void set_room(std::size_t room) {
    host_.room = room;
    if (host_.waiting && room >= 2) {
      host_.waiting = false;
      uart_.program_made_room();
    }
  }

  // A driver's receive: LSR, then RBR.
  void read_received() {
    const bool ready = read_lsr() & kLsrDataReady;
    const std::uint8_t byte = uart_.read(kRbrThr);
    if (!ready) {
      require(byte == last_rbr_);  // RBR holds what it last received
      return;
    }
    last_rbr_ = byte;
    if (byte & kLoopedBit) {
      // Looped back: written to THR after the last one that came back, some
      // perhaps to the line or overrun in between.
      const auto at = std::find(looped_.begin(), looped_.end(), byte);
      require(at != looped_.end());
      looped_.erase(looped_.begin(), at + 1);
      return;
    }
    const auto at = std::find(from_line_.begin(), from_line_.end(), byte);
    require(at != from_line_.end());
    require(at == from_line_.begin() || line_may_have_dropped_);
    from_line_.erase(from_line_.begin(), at + 1);
    line_may_have_dropped_ = false;
    looped_since_line_byte_ = false;
  }

  std::uint8_t read_lsr() {
    const std::uint8_t ier = read_ier();
    const std::uint8_t iir = peek_iir(ier);
    const std::uint8_t lsr = uart_.read(kLsr);
    // The line's bytes wait in the backlog until RBR is free: only a byte
    // looped back overruns, so only then can one of them be lost.
    if ((lsr & kLsrOverrun) && looped_since_line_byte_) line_may_have_dropped_ = true;
    require(!(lsr & kLsrTransmitterEmpty) || (lsr & kLsrThrEmpty));
    const bool line_status = (ier & kIerLineStatus) && (lsr & kLsrOverrun);
    const bool received = (ier & kIerReceivedData) && (lsr & kLsrDataReady);
    if (line_status) {
      require(iir == kIirLineStatus);
    } else if (received) {
      require(iir == kIirReceivedData);
    } else {
      require(iir != kIirLineStatus && iir != kIirReceivedData);
      if (iir == kIirThrEmpty) require(lsr & kLsrThrEmpty);
    }
    return lsr;
  }

  void read_msr() {
    const std::uint8_t msr = uart_.read(kMsr);
    require((msr & 0x0F) == deltas_);
    require((msr & 0xF0) == status_bits(shown_));
    deltas_ = 0;
  }

  // The invariants that hold after every step, read without disturbing the
  // chip: the registers read here have no side effects, but for IIR's
  // acknowledging a THR-empty interrupt, which writing IER again raises anew.
  void check() {
    const bool pin = host_.interrupt;
    const std::uint8_t mcr = uart_.read(kMcr);
    require((mcr & 0xE0) == 0);
    follow_modem_status(mcr);
    if (mcr & kMcrLoopback) looped_since_line_byte_ = true;
    const std::uint8_t ier = read_ier();
    require((ier & 0xF0) == 0);
    const std::uint8_t iir = peek_iir(ier);
    require(pin == (iir != kIirNoInterrupt && (mcr & kMcrOut2) && !(mcr & kMcrLoopback)));
    switch (iir) {
      case kIirNoInterrupt: require(!((ier & kIerModemStatus) && deltas_)); break;
      case kIirLineStatus: require(ier & kIerLineStatus); break;
      case kIirReceivedData: require(ier & kIerReceivedData); break;
      case kIirThrEmpty: require(ier & kIerThrEmpty); break;
      case kIirModemStatus: require((ier & kIerModemStatus) && deltas_); break;
      default: require(false);
    }
  }

  // What MSR must show: the line's inputs, or in loopback the MCR's outputs,
  // and a delta for every change since MSR was last read.
  void follow_modem_status(std::uint8_t mcr) {
    const pc::ModemStatus now = (mcr & kMcrLoopback) ? pc::ModemStatus{.cts = (mcr & kMcrRts) != 0,
                                                                       .dsr = (mcr & kMcrDtr) != 0,
                                                                       .ri = (mcr & kMcrOut1) != 0,
                                                                       .dcd = (mcr & kMcrOut2) != 0}
                                                     : status_;
    if (now.cts != shown_.cts) deltas_ |= kMsrDeltaCts;
    if (now.dsr != shown_.dsr) deltas_ |= kMsrDeltaDsr;
    if (shown_.ri && !now.ri) deltas_ |= kMsrTrailingRi;
    if (now.dcd != shown_.dcd) deltas_ |= kMsrDeltaDcd;
    shown_ = now;
  }

  static std::uint8_t status_bits(const pc::ModemStatus& s) {
    return static_cast<std::uint8_t>((s.cts ? kMsrCts : 0) | (s.dsr ? kMsrDsr : 0) |
                                     (s.ri ? kMsrRi : 0) | (s.dcd ? kMsrDcd : 0));
  }

  bool dlab() { return uart_.read(kLcr) & kLcrDlab; }

  // Reads or writes IER with DLAB cleared for the moment.
  std::uint8_t with_ier(const std::function<std::uint8_t()>& access) {
    const std::uint8_t lcr = uart_.read(kLcr);
    if (lcr & kLcrDlab) uart_.write(kLcr, lcr & static_cast<std::uint8_t>(~kLcrDlab));
    const std::uint8_t value = access();
    if (lcr & kLcrDlab) uart_.write(kLcr, lcr);
    return value;
  }
  std::uint8_t read_ier() {
    return with_ier([this]() { return uart_.read(kIer); });
  }

  std::uint8_t peek_iir(std::uint8_t ier) {
    const std::uint8_t iir = uart_.read(kIir);
    if (iir == kIirThrEmpty) {
      with_ier([this, ier]() {
        uart_.write(kIer, ier);
        return ier;
      });
    }
    return iir;
  }

  Host host_;
  support::FakeLine line_;
  pc::Uart uart_;

  pc::ModemStatus status_;  // what the line drives
  pc::ModemStatus shown_;   // what MSR shows
  std::uint8_t deltas_ = 0;
  std::deque<std::uint8_t> from_line_;   // given to receive(), not yet read
  std::deque<std::uint8_t> looped_;      // written to THR, not yet read back
  bool looped_since_line_byte_ = false;  // loopback was on since a line byte was read
  bool line_may_have_dropped_ = false;   // and an overrun was reported
  std::uint8_t last_rbr_ = 0;
  std::uint8_t next_line_byte_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::ByteReader in(data, size);
  UartFuzz uart((in.byte() & 1) != 0);
  while (!in.done()) uart.step(in);
  uart.drain();
  return 0;
}
