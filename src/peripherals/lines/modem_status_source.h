// A serial device's modem-status inputs (CTS, DSR, RI, DCD): read as they
// are, or waited on until one of them changes.
#pragma once
#include <optional>

#include "pc/line.h"

namespace peripherals {

class ModemStatusSource {
 public:
  virtual ~ModemStatusSource() = default;
  // The inputs now; nullopt when the device has none (a pty) or has gone.
  virtual std::optional<pc::ModemStatus> read() = 0;
  // Blocks until an input changes and returns 0; otherwise returns -1 with
  // errno: EINTR when a signal came, ENOTTY or EINVAL when the driver cannot
  // wait for changes, anything else when the device has gone.
  virtual int wait() = 0;
  // Lets the device go; read() has nothing after it. Not while a wait runs.
  virtual void close() {}
  // Whether an errno from wait() says the driver cannot wait at all.
  static bool cannot_wait(int error);
};

// The inputs of an open tty (TIOCMGET, TIOCMIWAIT) through a descriptor of
// its own, so that a wait under way never uses a number that the line has
// closed and the system has given to something else.
class DeviceModemStatus final : public ModemStatusSource {
 public:
  explicit DeviceModemStatus(int tty_fd);
  ~DeviceModemStatus() override;
  DeviceModemStatus(const DeviceModemStatus&) = delete;
  DeviceModemStatus& operator=(const DeviceModemStatus&) = delete;

  std::optional<pc::ModemStatus> read() override;
  int wait() override;
  void close() override;

 private:
  int fd_;
};

}  // namespace peripherals
