// The UART's transmitter, receiver and modem status inputs: how characters
// move between the registers and the line, paced or not.
#include "pc/uart.h"

#include <algorithm>

#include "hardware/uart_8250.h"

namespace pc {

using namespace uart;

void Uart::write_thr(std::uint8_t value) {
  thre_interrupt_ = false;
  if (!pace_) {
    // The character leaves at once, so the holding register is empty again.
    thre_interrupt_ = true;
    deliver(value);
    return;
  }
  thr_ = value;
  thr_full_ = true;
  if (!tsr_full_) start_shift();
}

void Uart::send_reply(const std::uint8_t* data, std::size_t size) {
  if (!pace_) {
    for (std::size_t i = 0; i < size; ++i) line_.transmit(data[i]);
    return;
  }
  if (replies_.size() + size > backlog_limit()) return;
  replies_.insert(replies_.end(), data, data + size);
  if (!tsr_full_) start_shift();
}

void Uart::start_shift() {
  tsr_full_ = true;
  tsr_reply_ = !replies_.empty();
  if (tsr_reply_) {
    tsr_ = replies_.front();
    replies_.pop_front();
  } else {
    tsr_ = thr_;
    thr_full_ = false;
    thre_interrupt_ = true;
  }
  start_tx_clock();
}

void Uart::start_tx_clock() {
  const std::uint64_t char_time = char_time_us();
  if (!tsr_full_ || tx_timing_ || char_time == 0) return;
  tx_timing_ = true;
  host_.start_timer(char_time, [this]() { shift_done(); });
}

void Uart::shift_done() {
  tx_timing_ = false;
  tsr_full_ = false;
  const std::uint8_t byte = tsr_;
  const bool reply = tsr_reply_;
  if (thr_full_ || !replies_.empty()) start_shift();
  if (!reply) {
    deliver(byte);
  } else if (!loopback()) {
    line_.transmit(byte);  // an answer to the host, never into the receiver
  }
  update_interrupt();
}

void Uart::deliver(std::uint8_t byte) {
  if (loopback()) {
    program_credit_ = 0;  // this one goes up past the receiver
    enter_rbr(byte);
  } else {
    line_.transmit(byte);
  }
}

void Uart::enter_rbr(std::uint8_t byte) {
  if (data_ready_) overrun_ = true;
  rbr_ = byte;
  data_ready_ = true;
  rbr_lag_us_ = 0;
}

void Uart::receive(const std::uint8_t* data, std::size_t size) {
  // Onto an idle wire the first of them starts now.
  if (pace_ && backlog_.empty()) rx_free_us_ = std::max(rx_free_us_, host_.now_us());
  backlog_.append(data, size);
  if (backlog() >= backlog_limit()) backlog_high_ = true;
  if (!pace_) {
    advance_receiver();
  } else {
    // The machine looks at the wire now: what has arrived is taken in. On a
    // busy wire the receiver's timer then waits its interval from this look,
    // so a line whose reads come more often wakes the machine only for them;
    // onto an idle wire the first character still comes on its own time.
    if (rx_timing_) {
      host_.cancel_timer(rx_timer_id_);
      ++rx_timer_generation_;
      rx_timing_ = false;
      rx_wake_after_us_ = host_.now_us() + kReceiveWakeIntervalUs;
    }
    advance_receiver(/*look=*/true);
  }
  update_interrupt();
}

std::size_t Uart::backlog() const {
  return backlog_.size() + (rsr_ ? 1 : 0) + (data_ready_ ? 1 : 0);
}

std::size_t Uart::backlog_limit() const {
  if (!pace_) return kUnpacedBacklog;
  const std::uint64_t char_time = char_time_us();
  // No clock yet: nothing moves, so a little is all that need wait.
  if (char_time == 0) return kMinPacedBacklog;
  return std::max<std::size_t>(kMinPacedBacklog, (1'000'000 + char_time / 2) / char_time);
}

std::size_t Uart::receive_room() const {
  const std::size_t limit = backlog_limit();
  const std::size_t held = backlog();
  if (held < limit) return limit - held;
  // A line told "no room" pauses: it is owed a receive_ready(), also when the
  // limit fell under the backlog because the rate went down.
  backlog_high_ = true;
  return 0;
}

bool Uart::program_can_take() {
  // Room for the character that enters RBR now and for the one a handler may
  // be reading this moment, so the program's buffer never has to drop one.
  constexpr std::size_t kRoomNeeded = 2;
  std::size_t room = host_.program_room();
  if (room < kRoomNeeded) {
    host_.waiting_for_program();
    // The program may have made room between the look and the flag going up.
    room = host_.program_room();
    if (room < kRoomNeeded) return false;
  }
  // This character needs the room now; each after it needs one more.
  program_credit_ = room - kRoomNeeded;
  return true;
}

void Uart::program_made_room() {
  advance_receiver();
  update_interrupt();
}

void Uart::took_rbr() {
  if (data_ready_ && pace_) {
    // On the wire's time the read came as long after the byte went in as it
    // did on the machine's: the machine's own lateness in putting it there
    // does not hold the wire back, the program's slowness in reading does.
    const std::uint64_t now = host_.now_us();
    rbr_read_us_ = now > rbr_lag_us_ ? now - rbr_lag_us_ : 0;
  }
  data_ready_ = false;
  if (!pace_ && !loopback()) {
    take_next_unpaced();
    return;
  }
  advance_receiver(/*look=*/true);
}

inline void Uart::take_next_unpaced() {
  // The next character goes up as soon as RBR is free and the program has
  // room for it: every character of a flood comes this way.
  if (data_ready_ || backlog_.empty()) return;
  if (program_credit_ > 0) {
    --program_credit_;
  } else if (!program_can_take()) {
    return;
  }
  enter_rbr(backlog_.take());
  if (backlog_high_) backlog_shrank();
}

void Uart::advance_receiver(bool look) {
  // In loopback the receiver hears only the transmitter; the line waits.
  if (loopback()) {
    rx_stopped_ = true;
    return;
  }
  if (pace_) {
    advance_paced_receiver(look);
  } else {
    take_next_unpaced();
  }
}

void Uart::advance_paced_receiver(bool look) {
  bool took = false;
  const std::uint64_t now = host_.now_us();
  const std::uint64_t char_time = char_time_us();
  // A wire that had no clock, or was cut off by loopback, starts again now.
  if (rx_stopped_ && char_time != 0) rx_free_us_ = std::max(rx_free_us_, now);
  rx_stopped_ = char_time == 0;
  for (;;) {
    if (rsr_ && !data_ready_) {
      // It goes up as it arrives, or when RBR was read if that was later.
      const std::uint64_t entered = std::max(rsr_done_us_, rbr_read_us_);
      enter_rbr(*rsr_);
      rbr_lag_us_ = now > entered ? now - entered : 0;
      rsr_.reset();
      rx_free_us_ = std::max(rx_free_us_, entered);
      took = true;
    }
    // The next character starts on the wire only once the shift register
    // is free, so a slow reader holds the line back instead of losing bytes.
    if (!rsr_ && !rx_due_us_ && !backlog_.empty() && char_time != 0) {
      rx_due_us_ = rx_free_us_ + char_time;
    }
    if (!look || rsr_ || !rx_due_us_ || *rx_due_us_ > now) break;
    finish_character();
  }
  if (rx_due_us_ && !rx_timing_) {
    const std::uint64_t due_us = *rx_due_us_;
    const std::uint64_t wake_us = std::max(due_us, rx_wake_after_us_);
    rx_timing_ = true;
    rx_timer_id_ = host_.start_timer(
        wake_us > now ? wake_us - now : 0,
        [this, due_us, generation = rx_timer_generation_] { receive_done(due_us, generation); });
  }
  if (took) backlog_shrank();
}

void Uart::finish_character() {
  rsr_ = backlog_.take();
  rsr_done_us_ = *rx_due_us_;
  rx_due_us_.reset();
}

void Uart::receive_done(std::uint64_t due_us, std::uint64_t generation) {
  if (generation != rx_timer_generation_) return;  // cancelled
  rx_timing_ = false;
  rx_wake_after_us_ = host_.now_us() + kReceiveWakeIntervalUs;
  // A timer never goes off early: the character it waited for has arrived,
  // unless an RBR read already found it had.
  if (rx_due_us_ == due_us) finish_character();
  advance_receiver(/*look=*/true);
  update_interrupt();
}

void Uart::backlog_shrank() {
  if (!backlog_high_ || backlog() >= backlog_limit() / 4) return;
  backlog_high_ = false;
  line_.receive_ready();
}

void Uart::set_modem_status(const ModemStatus& status) {
  line_status_ = status;
  update_modem_status();
  update_interrupt();
}

ModemStatus Uart::effective_status() const {
  if (!loopback()) return line_status_;
  // Loopback wires the modem control outputs back to the status inputs.
  return {.cts = (mcr_ & kMcrRts) != 0,
          .dsr = (mcr_ & kMcrDtr) != 0,
          .ri = (mcr_ & kMcrOut1) != 0,
          .dcd = (mcr_ & kMcrOut2) != 0};
}

void Uart::update_modem_status() {
  const ModemStatus now = effective_status();
  if (now.cts != shown_status_.cts) msr_deltas_ |= kMsrDeltaCts;
  if (now.dsr != shown_status_.dsr) msr_deltas_ |= kMsrDeltaDsr;
  if (shown_status_.ri && !now.ri) msr_deltas_ |= kMsrTrailingRi;
  if (now.dcd != shown_status_.dcd) msr_deltas_ |= kMsrDeltaDcd;
  shown_status_ = now;
}

}  // namespace pc
