// What a UART's serial side is wired to: a line peripheral (a tty device, a
// TCP socket, a pty, the built-in modem, a test line). The UART is the line's
// port; the line is the UART's remote side. Both run on the CPU: the UART in
// the program's port accesses and its handlers', the line in the machine's
// event loop, which the CPU runs in its waits.
#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>

namespace asio {
class io_context;
}

namespace pc {

class Clock;

struct LineSettings {
  std::uint32_t baud = 0;  // 115200 / divisor; 0 while the divisor is 0
  int data_bits = 8;       // 5-8
  char parity = 'N';       // 'N', 'O', 'E', 'M' (mark), 'S' (space)
  int stop_bits = 1;       // 1 or 2
  bool operator==(const LineSettings&) const = default;
};

struct ModemStatus {
  bool cts = false;
  bool dsr = false;
  bool ri = false;
  bool dcd = false;
  bool operator==(const ModemStatus&) const = default;
};

// The UART side of a line, handed to the line when it is wired. Called from
// the line's own events on the event loop, never from inside one of the
// UART's calls to the line (below).
class LinePort {
 public:
  virtual ~LinePort() = default;
  // Bytes from the remote side. The UART keeps them in a backlog and moves
  // them into its receive buffer register one at a time (paced, when pacing
  // is on), so nothing is lost.
  virtual void receive(const std::uint8_t* data, std::size_t size) = 0;
  // How many more bytes receive() should be given now. A line hands over no
  // more than this, stops reading its source at 0 and resumes on
  // receive_ready(), so what waits for the program waits at the far end.
  virtual std::size_t receive_room() const = 0;
  // The remote side's control lines (CTS, DSR, RI, DCD).
  virtual void set_modem_status(const ModemStatus& status) = 0;
};

// What a line may use of the machine it is wired into: the event loop and
// timers on the machine's clock.
class LineHost {
 public:
  using TimerId = std::uint64_t;

  virtual Clock& clock() = 0;
  // The event loop, for lines with file descriptors.
  virtual asio::io_context& io() = 0;
  // Runs fn in the event loop, after whatever runs now has returned. Any
  // thread may post.
  virtual void post(std::function<void()> fn) = 0;
  // Timers on the machine's clock, fired in the event loop. With a virtual
  // clock they fire as the clock is moved on.
  virtual TimerId schedule_after_us(std::uint64_t delay_us, std::function<void()> fn) = 0;
  virtual void cancel_timer(TimerId id) = 0;

 protected:
  ~LineHost() = default;
};

class Line {
 public:
  virtual ~Line() = default;

  // Called once when the line is wired to a UART.
  virtual void attach(LinePort& port) { port_ = &port; }
  // Power-on and power-off of the machine. Lines with file descriptors start
  // their I/O on the machine's event loop here; stop() closes them.
  virtual void start(LineHost&) {}
  virtual void stop() {}

  // The UART's calls, made in the middle of its own work: they must not
  // block, and must not call the port back. A line that answers (a modem's
  // echo, a paused read resuming) does so from its own events, posted to the
  // event loop.

  // One character the UART has finished sending.
  virtual void transmit(std::uint8_t byte) = 0;
  // The UART's rate and character format changed.
  virtual void configure(const LineSettings&) {}
  // The UART's DTR and RTS outputs changed.
  virtual void set_control(bool /*dtr*/, bool /*rts*/) {}
  // The port's backlog has dropped low: a line that paused reading resumes.
  virtual void receive_ready() {}

  // Queries of a line's own state, made from the event loop (a file transfer
  // that has the line asks before it sends).

  // How many more bytes transmit() takes now before it drops any.
  virtual std::size_t transmit_room() const { return SIZE_MAX; }
  // Whether every byte crosses as it is, all 8 bits both ways (a telnet call
  // that is not BINARY both ways does not carry all of them untouched).
  virtual bool eight_bit_clean() const { return true; }

 protected:
  LinePort* port_ = nullptr;
};

}  // namespace pc
