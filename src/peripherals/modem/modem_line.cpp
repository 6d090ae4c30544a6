// The modem line: power, the UART side, and command mode.
#include "peripherals/modem/modem_line.h"

#include <algorithm>

#include "pc/clock.h"
#include "peripherals/modem/command_executor.h"

namespace peripherals::modem {

// Runs the terminal's side of the modem. What the UART calls is posted to the host's event loop,
// and state_ then decides where a byte from the terminal goes: into the command line, to
// abandoning a dial, or past the escape detector to the network. A finished command line updates
// the settings and yields one action, which dials, answers, goes back online or prints a result.
// Replies go straight to the port while to_terminal_ is empty and queue behind it otherwise, until
// receive_ready() drains them. Timers and clock are reached through host_, so start() must come
// before their use.
ModemLine::ModemLine(std::unique_ptr<Connector> connector, Phonebook phonebook, bool telnet,
                     TelnetTerminal terminal, bool telnet_binary)
    : connector_(std::move(connector)),
      phonebook_(std::move(phonebook)),
      telnet_enabled_(telnet),
      telnet_terminal_(terminal),
      telnet_binary_(telnet_binary) {
  connector_->on_data(
      [this](const std::uint8_t* data, std::size_t size) { remote_data(data, size); });
  connector_->on_closed([this] { remote_closed(); });
  connector_->on_incoming([this] { incoming(); });
  connector_->on_incoming_gone([this] { incoming_gone(); });
}

ModemLine::~ModemLine() { stop(); }

// Power-on starts the lines before the program runs.
void ModemLine::start(pc::LineHost& host) {
  host_ = &host;
  started_ = true;
  running_ = true;
  update_status();
  // Comes last because incoming() drops a caller while running_ is false.
  connector_->start(host);
}

void ModemLine::stop() {
  // The destructor calls stop() again, and a line that was never started has no host_ to cancel
  // timers on.
  if (!started_) return;
  started_ = false;
  running_ = false;
  to_terminal_.clear();
  for (ModemTimer* timer : {&carrier_timer_, &escape_timer_, &ring_timer_, &ri_timer_, &dtr_timer_}) {
    timer->cancel(*host_);
  }
  connector_->stop();
}

void ModemLine::from_uart(std::function<void()> fn) {
  if (host_ == nullptr) {
    fn();  // not started: nothing else touches the modem yet
    return;
  }
  host_->post(std::move(fn));
}

void ModemLine::configure(const pc::LineSettings& settings) {
  // The rate does not pace anything here; result() passes it on for the CONNECT message.
  from_uart([this, baud = settings.baud] { rate_bps_ = baud; });
}

void ModemLine::set_control(bool dtr, bool /*rts*/) {
  from_uart([this, dtr] {
    // A repeated low level must not start the S25 wait afresh.
    if (!running_ || dtr == dtr_) return;
    dtr_ = dtr;
    if (dtr) {
      dtr_timer_.cancel(*host_);
    } else {
      // With S25 at its factory 5 DTR must stay low for 5 * 10,000 us = 50 ms; a shorter dip is
      // cancelled above and has no effect.
      dtr_timer_.set(*host_, settings_.dtr_detect_us(), [this] { dtr_stayed_low(); });
    }
  });
}

void ModemLine::receive_ready() {
  from_uart([this] {
    if (!running_) return;
    // Flushed first, since update_reading() grants no room online while to_terminal_ still holds
    // something.
    flush_to_terminal();
    update_reading();
  });
}

void ModemLine::transmit(std::uint8_t byte) {
  if (host_ == nullptr) return;  // not started: nobody listens yet
  // The time is taken now and not when the posted call runs, so a busy event loop does not distort
  // the gaps that the escape detector measures.
  from_uart([this, byte, at_us = now_us()] { terminal_byte(byte, at_us); });
}

void ModemLine::terminal_byte(std::uint8_t byte, std::uint64_t at_us) {
  if (!running_) return;
  switch (state_) {
    case State::kCommand: command_byte(byte); return;
    case State::kDialling:
      // Any key while dialling abandons the call.
      end_dial(ResultCode::kNoCarrier);
      return;
    case State::kOnline: {
      const std::uint64_t guard_us = settings_.guard_time_us();
      if (escape_.expired(at_us, guard_us)) {
        // The guard time ran out before its timer came round.
        escape_to_command();
        command_byte(byte);
        return;
      }
      if (auto due = escape_.feed(at_us, byte, settings_.s[kEscapeChar], guard_us)) {
        const std::uint64_t now = now_us();
        // The guard time counts from the byte, which may have waited in the event loop: due at
        // 11,000,000 us and handled at 10,000,300 us, the timer gets 999,700 us. A due time
        // already past gives 0, where the unsigned subtraction would wrap.
        escape_timer_.set(*host_, *due > now ? *due - now : 0, [this] { escape_guard_over(); });
      }
      // The escape characters go to the far side too, as on a real modem.
      to_network(&byte, 1);
      return;
    }
  }
}

void ModemLine::command_byte(std::uint8_t byte) {
  // Still answering the last line to a terminal that does not read.
  if (to_terminal_.busy()) return;
  // Echoed before it is fed, so that a carriage return shows ahead of the answer it sets off.
  if (settings_.echo) to_terminal(&byte, 1);
  switch (command_line_.feed(byte, settings_.s[kCarriageReturn], settings_.s[kBackspace])) {
    case CommandLine::Event::kNone: return;
    case CommandLine::Event::kLine:
    case CommandLine::Event::kRepeat:
      run_command_line(command_line_.line(), command_line_.overflowed());
      return;
  }
}

void ModemLine::run_command_line(const std::string& line, bool overflowed) {
  // A line that was too long is refused whole; no part of it is carried out.
  if (overflowed) {
    result(ResultCode::kError);
    return;
  }
  CommandOutcome out = execute_command_line(line, settings_);
  if (out.hang_up && call_) hang_up();
  // The line may have changed &C, on which DCD depends.
  update_status();
  if (!out.info.empty()) to_terminal(format_info(out.info, settings_));
  switch (out.action) {
    case CommandOutcome::Action::kNone: result(out.result); return;
    case CommandOutcome::Action::kDial: dial(out.dial_string, out.stay_in_command); return;
    case CommandOutcome::Action::kDialLast: dial(last_dial_, false); return;
    case CommandOutcome::Action::kAnswer: answer(); return;
    case CommandOutcome::Action::kOnline:
      if (call_) {
        go_online();
      } else {
        result(ResultCode::kNoCarrier);
      }
      return;
  }
}

void ModemLine::dial(const std::string& dial_string, bool stay_in_command) {
  if (call_) {
    // Hang up first: one call at a time.
    result(ResultCode::kError);
    return;
  }
  // For DL dial_string is last_dial_ itself, and assigning a string to itself leaves it as it is.
  // It is stored before it is resolved, so a number that failed can be dialled again.
  last_dial_ = dial_string;
  std::optional<DialTarget> target = resolve_dial_string(dial_string, phonebook_);
  if (!target) {
    result(ResultCode::kNoDialtone);
    return;
  }
  if (stay_in_command) {
    result(ResultCode::kOk);
    return;
  }
  stop_ringing();
  state_ = State::kDialling;
  const std::uint64_t dial = ++dial_;
  // State, dial number and timer are all set before connect(), so that an outcome arriving at once
  // would be accepted and find the timer to cancel.
  carrier_timer_.set(*host_, settings_.carrier_wait_us(), [this] { carrier_wait_over(); });
  connector_->connect(target->host, target->port, [this, dial](ConnectResult outcome) {
    dialled(dial, outcome);
  });
}

void ModemLine::answer() {
  if (call_ || !caller_waiting_) {
    result(ResultCode::kNoCarrier);
    return;
  }
  stop_ringing();
  // The call is up before the network hands over what the caller sent.
  call_up();
  connector_->answer();
}

void ModemLine::to_terminal(const std::string& text) {
  to_terminal(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

void ModemLine::to_terminal(const std::uint8_t* data, std::size_t size) {
  if (size == 0 || port_ == nullptr) return;
  // Straight into the backlog, as far as it has room, while nothing waits
  // before it.
  if (to_terminal_.empty()) {
    // With 10 bytes and room for 6, the first 6 go to the port and the other 4 to the queue.
    const std::size_t now = std::min(size, port_->receive_room());
    if (now != 0) port_->receive(data, now);
    data += now;
    size -= now;
  }
  to_terminal_.append(data, size);
}

void ModemLine::flush_to_terminal() {
  if (port_ != nullptr) to_terminal_.deliver(*port_);
}

// With Q on the text is empty and to_terminal() returns without sending.
void ModemLine::result(ResultCode code) { to_terminal(format_result(code, settings_, rate_bps_)); }

void ModemLine::update_status() {
  if (port_ == nullptr) return;
  pc::ModemStatus status;
  status.cts = running_;
  status.dsr = running_;
  // With &C1 DCD stays up in command mode after the escape, as call_ is still set; with &C0 it is
  // up whenever the modem runs.
  status.dcd = running_ && (call_ || !settings_.dcd_follows_carrier);
  status.ri = running_ && ri_;
  port_->set_modem_status(status);
}

std::uint64_t ModemLine::now_us() const { return host_->clock().now_us(); }

}  // namespace peripherals::modem
