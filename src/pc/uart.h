// An 8250/16450 UART: the registers a driver sees, the transmitter and
// receiver with their holding and shift registers, and the interrupt logic.
// A plain state machine: the machine gives it an interrupt output pin and
// device timers (UartHost) and the line it is wired to; the CPU calls it, from
// the program's port accesses, its handlers', and the event loop in its waits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>

#include "hardware/uart_8250.h"
#include "pc/byte_queue.h"
#include "pc/io_bus.h"
#include "pc/line.h"

namespace pc {

class UartHost {
 public:
  virtual ~UartHost() = default;
  // The interrupt output after the OUT2 gate, each time its level changes.
  virtual void set_interrupt(bool level) = 0;
  // Runs fn once, delay_us later on the machine's clock; returns an id for
  // cancel_timer.
  virtual std::uint64_t start_timer(std::uint64_t delay_us, std::function<void()> fn) = 0;
  // The timer will not fire (a host that cannot cancel lets it fire; the
  // UART then finds it stale).
  virtual void cancel_timer(std::uint64_t /*id*/) {}
  // The machine's clock, which the receiver keeps its characters' times on.
  virtual std::uint64_t now_us() const = 0;
  // Unpaced, the wire moves as fast as the program takes characters: how many
  // more the program can hold right now (the free room of its receive buffer).
  virtual std::size_t program_room() const { return SIZE_MAX; }
  // Unpaced, a character waits for program_room(): the host calls
  // Uart::program_made_room() when the CPU next comes back to the PC, having
  // perhaps taken some.
  virtual void waiting_for_program() {}
};

class Uart final : public IoDevice {
 public:
  // Unpaced, a line stops reading its source while backlog() >= this;
  // receive_ready() tells it when the backlog is back under a quarter of it.
  static constexpr std::size_t kUnpacedBacklog = 4096;
  // Paced, the backlog holds about a second of characters at the programmed
  // rate, as a real wire holds nothing: what waits beyond that waits at the
  // far end, so a host told to stop stops within a second or so.
  static constexpr std::size_t kMinPacedBacklog = 16;
  // Paced, the receiver's timer waits at least this long after the machine
  // last looked at the wire (the timer went off, or a line handed bytes
  // over), so that at fast rates one wake-up of the machine takes in every
  // character that has arrived since (each at its own time on the wire)
  // instead of one per character, and a line that brings bytes more often
  // than this wakes the machine only for its own reads.
  static constexpr std::uint64_t kReceiveWakeIntervalUs = 2000;

  // pace: characters take their time on the wire at the programmed rate.
  Uart(Line& line, UartHost& host, bool pace) : line_(line), host_(host), pace_(pace) {}

  std::uint8_t read(std::uint16_t offset) override;
  void write(std::uint16_t offset, std::uint8_t value) override;

  // The line side.
  void receive(const std::uint8_t* data, std::size_t size);
  std::size_t backlog() const;
  // How many more bytes receive() takes before the line should stop reading;
  // a line that stops is told by receive_ready() when to read again.
  std::size_t receive_room() const;
  // Unpaced: the program may have made room; the receiver takes up again.
  void program_made_room();
  void set_modem_status(const ModemStatus& status);
  // The terminal's answer to a query of the host's, onto the line without
  // passing the program. Unpaced it goes at once; paced, each character takes
  // its time on the wire like any other, ahead of the program's characters
  // still to go (the host waits for the answer) but never faster than the
  // line. Answers wait in a queue of about a second of characters (as the
  // receive backlog); one that does not fit is dropped whole.
  void send_reply(const std::uint8_t* data, std::size_t size);

  // A rate that replaces the programmed one for pacing and for what the line
  // hears (0: the programmed rate). The divisor still has to be set.
  void set_fixed_rate(std::uint32_t bps) { fixed_rate_bps_ = bps; }

  LineSettings settings() const;
  // Start, data, parity and stop bits at the rate; 0 while the divisor is 0
  // (no clock: nothing moves until a divisor is set).
  std::uint64_t char_time_us() const;
  // Received data interrupts are enabled and OUT2 puts them on the bus: a
  // program's driver is serving this port.
  bool receives_by_interrupt() const;

 private:
  // Registers, one function each.
  std::uint8_t read_rbr();
  std::uint8_t read_iir();
  std::uint8_t read_lsr();
  std::uint8_t read_msr();
  void write_thr(std::uint8_t value);
  void write_ier(std::uint8_t value);
  void write_lcr(std::uint8_t value);
  void write_mcr(std::uint8_t value);
  void write_divisor(std::uint16_t divisor);

  bool dlab() const { return lcr_ & uart::kLcrDlab; }
  bool loopback() const { return mcr_ & uart::kMcrLoopback; }
  bool thr_empty() const { return !thr_full_; }
  std::uint8_t interrupt_cause() const;
  // Works out the cause and the pin again; called wherever either may change.
  void update_interrupt();

  // Transmitter: THR -> shift register -> line (or back into the receiver).
  void start_shift();
  void start_tx_clock();
  void shift_done();
  void deliver(std::uint8_t byte);
  // Receiver: backlog -> shift register -> RBR. look: the machine looks at
  // the wire now (the receiver's timer, an RBR read), so every character
  // whose time has come has arrived.
  void advance_receiver(bool look = false);
  void advance_paced_receiver(bool look);
  void take_next_unpaced();
  void receive_done(std::uint64_t due_us, std::uint64_t generation);
  void finish_character();
  void took_rbr();
  void enter_rbr(std::uint8_t byte);
  void backlog_shrank();
  bool program_can_take();
  std::size_t backlog_limit() const;

  ModemStatus effective_status() const;
  void update_modem_status();
  void report_settings();
  void report_control();

  Line& line_;
  UartHost& host_;
  const bool pace_;
  std::uint32_t fixed_rate_bps_ = 0;

  std::uint8_t rbr_ = 0;
  std::uint8_t thr_ = 0;
  std::uint8_t tsr_ = 0;
  bool thr_full_ = false;
  bool tsr_full_ = false;
  bool tx_timing_ = false;
  std::deque<std::uint8_t> replies_;  // answers waiting for the shift register
  bool tsr_reply_ = false;            // the shift register holds an answer's byte
  std::uint8_t ier_ = 0;
  std::uint8_t lcr_ = 0;
  std::uint8_t mcr_ = 0;
  std::uint8_t scr_ = 0;
  std::uint16_t divisor_ = 0;
  // char_time_us() for the rate and format it was last worked out for: the
  // paced receiver asks for every character.
  struct CharTime {
    std::uint32_t fixed_rate_bps = 0;
    std::uint16_t divisor = 0;
    std::uint8_t lcr = 0;
    std::uint64_t us = 0;
  };
  mutable CharTime char_time_{};
  bool data_ready_ = false;
  bool overrun_ = false;
  bool thre_interrupt_ = false;
  std::uint8_t msr_deltas_ = 0;
  ModemStatus line_status_;
  ModemStatus shown_status_;
  // What IIR reads and whether the pin is up, as of the last update_interrupt().
  std::uint8_t cause_ = uart::kIirNoInterrupt;
  bool output_ = false;

  // The receiver's characters keep their times on the wire on the machine's
  // clock, whenever the machine gets round to looking: each finishes one
  // character time after the shift register became free for it.
  ByteQueue backlog_;                       // the front is on the wire while rx_due_us_ is set
  std::optional<std::uint64_t> rx_due_us_;  // when the front has fully arrived
  std::optional<std::uint8_t> rsr_;         // a byte fully received, waiting for RBR
  std::uint64_t rsr_done_us_ = 0;           // when it arrived
  std::uint64_t rx_free_us_ = 0;            // the next character starts no earlier
  bool rx_stopped_ = false;                 // no clock or loopback at the last look
  std::uint64_t rbr_lag_us_ = 0;            // how late the machine put RBR's byte in
  std::uint64_t rbr_read_us_ = 0;           // when the program last read RBR, on the wire's time
  bool rx_timing_ = false;
  std::uint64_t rx_timer_id_ = 0;
  std::uint64_t rx_timer_generation_ = 0;  // a timer of an older one is stale
  std::uint64_t rx_wake_after_us_ = 0;     // the receiver's timer waits until then
  mutable bool backlog_high_ = false;      // a line may be paused: tell it when to read
  // Unpaced: how many more characters may go up before program_can_take()
  // asks for the program's room again. Only the receiver fills the program's
  // buffer, a character at a time, and the program only empties it, so the
  // room at the last look less what went up since is a floor. Gone when the
  // program sets up the port (the buffer may have served another) or a
  // character comes round in loopback.
  std::size_t program_credit_ = 0;

  std::optional<LineSettings> reported_settings_;
  bool reported_dtr_ = false;
  bool reported_rts_ = false;
};

// Inline: every received character asks.
inline std::uint8_t Uart::interrupt_cause() const {
  using namespace uart;
  if ((ier_ & kIerLineStatus) && overrun_) return kIirLineStatus;
  if ((ier_ & kIerReceivedData) && data_ready_) return kIirReceivedData;
  if ((ier_ & kIerThrEmpty) && thre_interrupt_) return kIirThrEmpty;
  if ((ier_ & kIerModemStatus) && msr_deltas_) return kIirModemStatus;
  return kIirNoInterrupt;
}

inline void Uart::update_interrupt() {
  cause_ = interrupt_cause();
  // OUT2 gates the interrupt pin onto the bus; in loopback the chip forces
  // its output pins inactive, OUT2 included.
  const bool level = cause_ != uart::kIirNoInterrupt && (mcr_ & uart::kMcrOut2) && !loopback();
  // Most accesses leave the pin as it was; only a change is worth telling.
  if (level == output_) return;
  output_ = level;
  host_.set_interrupt(level);
}

}  // namespace pc
