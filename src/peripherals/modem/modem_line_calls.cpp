// The modem line: calls, the network's events and the modem's timers.
#include <algorithm>
#include <string>

#include "peripherals/modem/modem_line.h"

namespace peripherals::modem {

// Carries a call from its start to its end. A dial that connects and an answered caller both pass
// through call_up(), which sets up telnet if wanted, to go_online(); hang_up() clears what
// belonged to the call and returns to command mode. Bytes from the network go to the terminal when
// online and into held_ otherwise, and update_reading() turns the space left into what the
// connector may read. Network events are dropped once running_ is false.
void ModemLine::dialled(std::uint64_t dial, ConnectResult outcome) {
  // hang_up() raises dial_ too, so if dial 5 is abandoned and dial 7 is under way, a late outcome
  // of 5 is ignored although the state is kDialling again.
  if (!running_ || dial != dial_ || state_ != State::kDialling) return;
  switch (outcome) {
    case ConnectResult::kConnected:
      carrier_timer_.cancel(*host_);
      call_up();
      return;
    case ConnectResult::kRefused: end_dial(ResultCode::kBusy); return;
    case ConnectResult::kNotFound: end_dial(ResultCode::kNoDialtone); return;
    case ConnectResult::kFailed: end_dial(ResultCode::kNoCarrier); return;
  }
}

void ModemLine::call_up() {
  call_ = true;
  if (telnet_enabled_) {
    telnet_ = std::make_unique<TelnetSession>(
        [this](const std::uint8_t* data, std::size_t size) {
          // Decided for each piece of data as it comes out of the session, so held_ contains
          // decoded bytes that go_online() can pass on unchanged.
          if (state_ == State::kOnline) {
            to_terminal(data, size);
          } else {
            held_.append(reinterpret_cast<const char*>(data), size);
          }
        },
        [this](const std::uint8_t* data, std::size_t size) { connector_->send(data, size); },
        telnet_terminal_);
    if (telnet_binary_) telnet_->ask_binary();
  }
  update_status();
  go_online();
}

void ModemLine::go_online() {
  state_ = State::kOnline;
  // With S12 at 50 the guard time is 50 * 20,000 us = 1 s, so an escape character sent half a
  // second after this point begins no sequence.
  escape_.reset(now_us());
  result(ResultCode::kConnect);
  // After CONNECT, so the terminal sees the result before the data, and before update_reading(),
  // which looks at whether the terminal's queue is empty.
  to_terminal(held_);
  held_.clear();
  update_reading();
}

void ModemLine::escape_to_command() {
  // The escape may also come from a byte or a drop of DTR while the timer is pending.
  escape_timer_.cancel(*host_);
  state_ = State::kCommand;
  update_reading();
  result(ResultCode::kOk);
}

void ModemLine::hang_up() {
  connector_->close();
  ++dial_;
  carrier_timer_.cancel(*host_);
  escape_timer_.cancel(*host_);
  call_ = false;
  telnet_.reset();
  held_.clear();
  state_ = State::kCommand;
  // Otherwise update_reading() could find the next call's room equal to the old value and not tell
  // the connector.
  reading_ = 0;  // a new call starts with reading off
  update_status();
}

void ModemLine::end_dial(ResultCode code) {
  hang_up();
  result(code);
}

void ModemLine::remote_data(const std::uint8_t* data, std::size_t size) {
  if (!running_ || !call_) return;
  if (telnet_) {
    telnet_->receive(data, size);
  } else if (state_ == State::kOnline) {
    to_terminal(data, size);
  } else {
    held_.append(reinterpret_cast<const char*>(data), size);
  }
  update_reading();
}

void ModemLine::remote_closed() {
  if (!running_ || !call_) return;
  // Drops what is in held_, but leaves to_terminal_ alone, so data already queued there still
  // precedes NO CARRIER.
  hang_up();
  result(ResultCode::kNoCarrier);
}

void ModemLine::incoming() {
  if (!running_) return;
  caller_waiting_ = true;
  settings_.s[kRingCount] = 0;
  ring();
}

void ModemLine::incoming_gone() {
  if (running_) stop_ringing();
}

void ModemLine::stop_ringing() {
  caller_waiting_ = false;
  ring_timer_.cancel(*host_);
  ri_timer_.cancel(*host_);
  settings_.s[kRingCount] = 0;
  ri_ = false;
  update_status();
}

void ModemLine::ring() {
  if (!caller_waiting_ || call_ || state_ != State::kCommand) return;
  // Stops at 255, since the byte would wrap to 0 and fall below S0 again.
  if (settings_.s[kRingCount] < 255) ++settings_.s[kRingCount];
  result(ResultCode::kRing);
  ri_ = true;
  update_status();
  ri_timer_.set(*host_, kRingOnUs, [this] { ri_off(); });
  ring_timer_.set(*host_, kRingPeriodUs, [this] { ring(); });
  // With &D2 or &D3 a terminal that holds DTR low is not answered for.
  const bool dtr_allows = dtr_ || settings_.dtr_mode == DtrMode::kIgnore;
  const std::uint8_t answer_on = settings_.s[kAutoAnswerRings];
  // With S0 = 2 the first ring counts 1 and the second, 6 s later, counts 2 and answers. This
  // comes last because answer() cancels the two timers set above.
  if (answer_on != 0 && settings_.s[kRingCount] >= answer_on && dtr_allows) answer();
}

void ModemLine::ri_off() {
  ri_ = false;
  update_status();
}

void ModemLine::carrier_wait_over() {
  if (state_ == State::kDialling) end_dial(ResultCode::kNoCarrier);
}

void ModemLine::escape_guard_over() {
  // A byte after the third escape character spoils the sequence but leaves the timer running, so
  // expired() is asked again here.
  if (state_ == State::kOnline && escape_.expired(now_us(), settings_.guard_time_us())) {
    escape_to_command();
  }
}

void ModemLine::dtr_stayed_low() {
  if (dtr_) return;
  switch (settings_.dtr_mode) {
    case DtrMode::kIgnore: return;
    case DtrMode::kCommandMode:
      if (state_ == State::kOnline) escape_to_command();
      return;
    case DtrMode::kHangUp:
    case DtrMode::kReset: {
      // Noted now because hang_up() clears both.
      const bool had_call = call_ || state_ == State::kDialling;
      if (had_call) hang_up();
      if (settings_.dtr_mode == DtrMode::kReset) settings_.reset();
      update_status();
      // After the reset, so with &D3 the message is formatted by the factory settings.
      if (had_call) result(ResultCode::kNoCarrier);
      return;
    }
  }
}

std::size_t ModemLine::transmit_room() const {
  if (state_ != State::kOnline) return 0;
  const std::size_t room = connector_->send_room();
  // Telnet sends a 255 byte twice: with 100 bytes free, 50 from the terminal fit even if each is
  // doubled.
  return telnet_ ? room / 2 : room;
}

bool ModemLine::eight_bit_clean() const { return !telnet_ || telnet_->binary_both_ways(); }

void ModemLine::to_network(const std::uint8_t* data, std::size_t size) {
  if (telnet_) {
    telnet_->send(data, size);
  } else {
    connector_->send(data, size);
  }
}

void ModemLine::update_reading() {
  // Online, a read takes no more than the UART has room for, and none is
  // made while the modem's own output waits for it, so what the terminal has
  // not taken waits at the far end. In command mode after the
  // escape reading goes on for a while, so that the far side hanging up is
  // still noticed.
  std::size_t room = 0;
  if (running_ && call_) {
    if (state_ != State::kOnline) {
      // With 1000 bytes held, 3096 more may come; the min() keeps the subtraction from wrapping
      // when more than kHeldMax is held.
      room = kHeldMax - std::min(held_.size(), kHeldMax);
    } else if (to_terminal_.empty()) {
      room = port_->receive_room();
    }
  }
  if (room == reading_) return;
  reading_ = room;
  connector_->set_reading(room);
}

}  // namespace peripherals::modem
