// The UART's registers and interrupt logic, as a driver sees them.
#include "pc/uart.h"

#include "hardware/uart_8250.h"

namespace pc {

using namespace uart;

namespace {
constexpr std::uint8_t kIerMask = 0x0F;
constexpr std::uint8_t kMcrMask = 0x1F;
constexpr std::uint8_t low_byte(std::uint16_t v) { return static_cast<std::uint8_t>(v); }
constexpr std::uint8_t high_byte(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
}  // namespace

// Only the reads that clear something (RBR, IIR, LSR, MSR) can change the
// interrupt cause; each of them works it out again itself.
std::uint8_t Uart::read(std::uint16_t offset) {
  switch (offset) {
    case kRbrThr: return dlab() ? low_byte(divisor_) : read_rbr();
    case kIer: return dlab() ? high_byte(divisor_) : ier_;
    case kIir: return read_iir();
    case kLcr: return lcr_;
    case kMcr: return mcr_;
    case kLsr: return read_lsr();
    case kMsr: return read_msr();
    case kScr: return scr_;
  }
  return IoBus::kFloatingBus;
}

void Uart::write(std::uint16_t offset, std::uint8_t value) {
  switch (offset) {
    case kRbrThr:
      if (dlab()) {
        write_divisor(static_cast<std::uint16_t>((divisor_ & 0xFF00) | value));
      } else {
        write_thr(value);
      }
      break;
    case kIer:
      if (dlab()) {
        write_divisor(static_cast<std::uint16_t>(value << 8 | low_byte(divisor_)));
      } else {
        write_ier(value);
      }
      break;
    case kLcr: write_lcr(value); break;
    case kMcr: write_mcr(value); break;
    case kScr: scr_ = value; break;
    default: break;  // IIR (a FIFO control on later chips), LSR and MSR: read-only here
  }
  update_interrupt();
}

std::uint8_t Uart::read_rbr() {
  const std::uint8_t value = rbr_;
  const bool was_received_data = cause_ == kIirReceivedData;
  took_rbr();
  // A flood's every read: the next character took this one's place, so the
  // cause is received data again (taking one in never overruns) and the pin
  // stays as it was.
  if (!(was_received_data && data_ready_)) update_interrupt();
  return value;
}

std::uint8_t Uart::read_iir() {
  const std::uint8_t cause = cause_;
  // Reading the identification is what acknowledges a THR-empty interrupt.
  if (cause == kIirThrEmpty) {
    thre_interrupt_ = false;
    update_interrupt();
  }
  return cause;
}

std::uint8_t Uart::read_lsr() {
  std::uint8_t value = 0;
  if (data_ready_) value |= kLsrDataReady;
  if (overrun_) value |= kLsrOverrun;
  if (thr_empty()) value |= kLsrThrEmpty;
  if (thr_empty() && !tsr_full_) value |= kLsrTransmitterEmpty;
  if (overrun_) {
    overrun_ = false;
    update_interrupt();
  }
  return value;
}

std::uint8_t Uart::read_msr() {
  std::uint8_t value = msr_deltas_;
  if (shown_status_.cts) value |= kMsrCts;
  if (shown_status_.dsr) value |= kMsrDsr;
  if (shown_status_.ri) value |= kMsrRi;
  if (shown_status_.dcd) value |= kMsrDcd;
  if (msr_deltas_) {
    msr_deltas_ = 0;
    update_interrupt();
  }
  return value;
}

void Uart::write_ier(std::uint8_t value) {
  ier_ = value & kIerMask;
  program_credit_ = 0;
  // Every write that enables the THR-empty interrupt with the holding register
  // empty raises it at once, also when it was enabled already: drivers write
  // the enable again after queuing a byte to start sending.
  if ((ier_ & kIerThrEmpty) && thr_empty()) thre_interrupt_ = true;
}

void Uart::write_lcr(std::uint8_t value) {
  lcr_ = value;
  report_settings();
}

void Uart::write_mcr(std::uint8_t value) {
  const bool was_loopback = loopback();
  mcr_ = value & kMcrMask;
  program_credit_ = 0;
  update_modem_status();
  if (was_loopback && !loopback()) advance_receiver();
  report_control();
}

void Uart::write_divisor(std::uint16_t divisor) {
  divisor_ = divisor;
  // Characters that waited for a clock can move now.
  start_tx_clock();
  advance_receiver();
}

LineSettings Uart::settings() const {
  LineSettings s;
  if (divisor_ != 0) s.baud = fixed_rate_bps_ ? fixed_rate_bps_ : kClockDivisorBase / divisor_;
  s.data_bits = 5 + (lcr_ & kLcrWordLengthMask);
  if (!(lcr_ & kLcrParityEnable)) {
    s.parity = 'N';
  } else if (lcr_ & kLcrStickParity) {
    s.parity = (lcr_ & kLcrEvenParity) ? 'S' : 'M';
  } else {
    s.parity = (lcr_ & kLcrEvenParity) ? 'E' : 'O';
  }
  s.stop_bits = (lcr_ & kLcrTwoStopBits) ? 2 : 1;
  return s;
}

std::uint64_t Uart::char_time_us() const {
  if (divisor_ == 0) return 0;
  if (char_time_.divisor == divisor_ && char_time_.lcr == lcr_ &&
      char_time_.fixed_rate_bps == fixed_rate_bps_) {
    return char_time_.us;
  }
  const LineSettings s = settings();
  const std::uint64_t bits = 1 + s.data_bits + (s.parity == 'N' ? 0 : 1) + s.stop_bits;
  // One bit lasts divisor / 115200 s (or 1 / the fixed rate); round up so a
  // character never arrives early.
  const std::uint64_t numerator = bits * 1'000'000 * (fixed_rate_bps_ ? 1 : divisor_);
  const std::uint64_t denominator = fixed_rate_bps_ ? fixed_rate_bps_ : kClockDivisorBase;
  char_time_ = {fixed_rate_bps_, divisor_, lcr_, (numerator + denominator - 1) / denominator};
  return char_time_.us;
}

bool Uart::receives_by_interrupt() const {
  return (ier_ & kIerReceivedData) && (mcr_ & kMcrOut2) && !loopback();
}

void Uart::report_settings() {
  // While DLAB is set the driver is half-way through programming the rate
  // (often with a placeholder LCR); the line hears the result once it clears.
  if (dlab()) return;
  const LineSettings s = settings();
  if (reported_settings_ == s) return;
  reported_settings_ = s;
  line_.configure(s);
}

void Uart::report_control() {
  const bool dtr = !loopback() && (mcr_ & kMcrDtr);
  const bool rts = !loopback() && (mcr_ & kMcrRts);
  if (dtr == reported_dtr_ && rts == reported_rts_) return;
  reported_dtr_ = dtr;
  reported_rts_ = rts;
  line_.set_control(dtr, rts);
}

}  // namespace pc
