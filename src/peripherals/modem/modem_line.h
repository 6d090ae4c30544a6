// The built-in Hayes modem: a line whose telephone network is TCP. In command
// mode it answers AT commands with result codes; online it passes data both
// ways (through telnet unless raw) until the +++ escape, ATH, a drop of DTR
// (&D) or the far side hanging up. It runs on the machine's event loop, where
// its timers fire and the network's events arrive; the UART's calls, made in
// the middle of the UART's own work, are taken up there a moment later, so
// the modem never calls its port from inside one of them.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "pc/line.h"
#include "peripherals/modem/command_line.h"
#include "peripherals/modem/connector.h"
#include "peripherals/modem/dial_target.h"
#include "peripherals/modem/escape_detector.h"
#include "peripherals/modem/modem_settings.h"
#include "peripherals/modem/modem_timer.h"
#include "peripherals/modem/result_code.h"
#include "peripherals/modem/telnet_session.h"
#include "peripherals/modem/terminal_queue.h"

namespace peripherals::modem {

class ModemLine final : public pc::Line {
 public:
  // Between two rings of an incoming call, and how long RI stays up.
  static constexpr std::uint64_t kRingPeriodUs = 6'000'000;
  static constexpr std::uint64_t kRingOnUs = 2'000'000;
  // What the far side may send while the modem is in command mode before
  // reading stops; the terminal gets it on ATO.
  static constexpr std::size_t kHeldMax = 4096;

  // terminal: what the telnet session tells the server of the terminal;
  // telnet_binary: each call asks for BINARY both ways.
  ModemLine(std::unique_ptr<Connector> connector, Phonebook phonebook, bool telnet,
            TelnetTerminal terminal = {}, bool telnet_binary = false);
  ~ModemLine() override;

  void start(pc::LineHost& host) override;
  void stop() override;
  void transmit(std::uint8_t byte) override;
  void configure(const pc::LineSettings& settings) override;
  void set_control(bool dtr, bool rts) override;
  void receive_ready() override;
  // Online, what the call's queue takes (telnet may double
  // every byte); whether the call carries 8 bits untouched both ways.
  std::size_t transmit_room() const override;
  bool eight_bit_clean() const override;

 private:
  enum class State { kCommand, kDialling, kOnline };

  // The UART's calls are posted to the event loop (before start(), run at
  // once: nothing else touches the modem yet).
  void from_uart(std::function<void()> fn);
  // The terminal sent byte at at_us.
  void terminal_byte(std::uint8_t byte, std::uint64_t at_us);
  // Command mode.
  void command_byte(std::uint8_t byte);
  void run_command_line(const std::string& line, bool overflowed);
  void dial(const std::string& dial_string, bool stay_in_command);
  void answer();
  // Connection life.
  void dialled(std::uint64_t dial, ConnectResult result);
  void call_up();
  void go_online();
  void escape_to_command();
  void hang_up();
  void end_dial(ResultCode code);
  // Network events.
  void remote_data(const std::uint8_t* data, std::size_t size);
  void remote_closed();
  void incoming();
  void incoming_gone();
  void stop_ringing();
  // The timers' ends.
  void carrier_wait_over();
  void escape_guard_over();
  void ring();
  void ri_off();
  void dtr_stayed_low();
  // Towards the terminal.
  void to_terminal(const std::uint8_t* data, std::size_t size);
  void to_terminal(const std::string& text);
  // Hands the terminal what its backlog has room for.
  void flush_to_terminal();
  void result(ResultCode code);
  void to_network(const std::uint8_t* data, std::size_t size);
  void update_status();
  void update_reading();
  std::uint64_t now_us() const;

  std::unique_ptr<Connector> connector_;
  const Phonebook phonebook_;
  const bool telnet_enabled_;
  const TelnetTerminal telnet_terminal_;
  const bool telnet_binary_;
  pc::LineHost* host_ = nullptr;  // from start() on
  bool started_ = false;          // start() and stop()'s own
  bool running_ = false;

  ModemSettings settings_;
  CommandLine command_line_;
  EscapeDetector escape_;
  std::unique_ptr<TelnetSession> telnet_;
  State state_ = State::kCommand;
  bool call_ = false;       // a call is up, online or in command mode after +++
  std::uint64_t dial_ = 0;  // numbers the dial in progress; stale outcomes differ
  std::string last_dial_;   // for DL
  std::uint32_t rate_bps_ = 0;
  bool dtr_ = false;
  bool caller_waiting_ = false;
  bool ri_ = false;
  std::size_t reading_ = 0;  // what the connector was last told
  std::string held_;         // from the far side while in command mode
  TerminalQueue to_terminal_;

  ModemTimer carrier_timer_;  // S7
  ModemTimer escape_timer_;   // S12 after the third escape character
  ModemTimer ring_timer_;
  ModemTimer ri_timer_;
  ModemTimer dtr_timer_;  // S25
};

}  // namespace peripherals::modem
