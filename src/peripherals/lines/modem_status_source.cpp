// A tty's modem-status inputs through the modem-control ioctls.
#include "peripherals/lines/modem_status_source.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

namespace peripherals {

bool ModemStatusSource::cannot_wait(int error) { return error == ENOTTY || error == EINVAL; }

// Without a descriptor of its own (out of descriptors) the device reads as
// having no inputs, as a pty does.
DeviceModemStatus::DeviceModemStatus(int tty_fd) : fd_(::fcntl(tty_fd, F_DUPFD_CLOEXEC, 0)) {}

DeviceModemStatus::~DeviceModemStatus() { close(); }

void DeviceModemStatus::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

std::optional<pc::ModemStatus> DeviceModemStatus::read() {
  int lines = 0;
  if (fd_ < 0 || ::ioctl(fd_, TIOCMGET, &lines) != 0) return std::nullopt;
  return pc::ModemStatus{.cts = (lines & TIOCM_CTS) != 0,
                         .dsr = (lines & TIOCM_DSR) != 0,
                         .ri = (lines & TIOCM_RI) != 0,
                         .dcd = (lines & TIOCM_CD) != 0};
}

int DeviceModemStatus::wait() {
  if (fd_ < 0) {
    errno = EBADF;
    return -1;
  }
  return ::ioctl(fd_, TIOCMIWAIT, TIOCM_CTS | TIOCM_DSR | TIOCM_RI | TIOCM_CD);
}

}  // namespace peripherals
