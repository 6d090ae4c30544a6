// The serial device line: exclusive open, termios from the UART, modem
// control lines out, modem status in as it changes.
#include "peripherals/lines/serial_device_line.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>

#include <asio/post.hpp>

#include "peripherals/line_error.h"
#include "peripherals/lines/termios_settings.h"

namespace peripherals {
namespace {

constexpr const char* kDialoutRemedy = "is your user in the dialout group?";
constexpr const char* kListRemedy = "see dialterm --list";

// Another dialterm, picocom or minicom holding the device keeps it; the lock
// and TIOCEXCL keep them out of ours in turn.
void take_exclusively(int fd, const std::string& path) {
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EWOULDBLOCK) {
      throw LineError(
          "cannot open " + path +
          ": it is in use by another program (end it, or see dialterm --list for another device)");
    }
    throw system_error("lock", path, errno);
  }
  if (::ioctl(fd, TIOCEXCL) != 0) throw system_error("open", path, errno);
}

void set_modem_line(int fd, int line, bool on) {
  // A device without modem lines (a pty) refuses; there is nothing to set.
  ::ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &line);
}

}  // namespace

SerialDeviceLine::SerialDeviceLine(const std::string& path,
                                   std::unique_ptr<ModemStatusSource> modem_status)
    : path_(path), modem_inputs_(std::move(modem_status)) {
  // Non-blocking, so that the open does not wait for a carrier.
  fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) {
    throw system_error("open", path, errno,
                       {{EACCES, kDialoutRemedy},
                        {ENOENT, kListRemedy},
                        {ENXIO, kListRemedy},
                        {ENODEV, kListRemedy}});
  }
  try {
    termios settings{};
    if (!::isatty(fd_) || tcgetattr(fd_, &settings) != 0) {
      throw LineError("cannot use " + path + ": it is not a serial device (" + kListRemedy + ")");
    }
    take_exclusively(fd_, path);
    make_raw_line(settings);
    if (tcsetattr(fd_, TCSANOW, &settings) != 0) throw system_error("set up", path, errno);
    if (!modem_inputs_) modem_inputs_ = std::make_unique<DeviceModemStatus>(fd_);
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

SerialDeviceLine::~SerialDeviceLine() {
  stop();
  if (fd_ >= 0) ::close(fd_);
}

void SerialDeviceLine::configure(const pc::LineSettings& settings) {
  settings_ = settings;
  post_apply();
}

void SerialDeviceLine::set_control(bool dtr, bool rts) {
  control_ = {dtr, rts};
  post_apply();
}

// The UART calls in the middle of its work, so the settings are applied from
// the event loop; a burst of changes is applied once, as it stands.
void SerialDeviceLine::post_apply() {
  asio::io_context* loop = io();
  if (apply_posted_ || !loop) return;
  apply_posted_ = true;
  asio::post(*loop, [this] { apply(); });
}

void SerialDeviceLine::apply() {
  std::optional<pc::LineSettings> settings;
  std::optional<std::pair<bool, bool>> control;
  apply_posted_ = false;
  settings.swap(settings_);
  control.swap(control_);
  with_stream([&](asio::posix::stream_descriptor& stream) {
    int fd = stream.native_handle();
    termios current{};
    if (settings && tcgetattr(fd, &current) == 0) {
      apply_line_settings(current, *settings);
      tcsetattr(fd, TCSANOW, &current);
    }
    if (control) {
      set_modem_line(fd, TIOCM_DTR, control->first);
      set_modem_line(fd, TIOCM_RTS, control->second);
    }
  });
}

asio::posix::stream_descriptor SerialDeviceLine::make_stream(asio::io_context& io) {
  int fd = fd_;
  fd_ = -1;
  return asio::posix::stream_descriptor(io, fd);
}

void SerialDeviceLine::started() {
  if (settings_ || control_) post_apply();
  asio::io_context* loop = io();
  asio::post(*loop, [this, loop] { follow_modem_status(*loop); });
}

// A change in the moment between a reading and the watch's next wait shows
// with the change after it: the kernel compares with what it counted when
// the wait began.
void SerialDeviceLine::follow_modem_status(asio::io_context& loop) {
  std::optional<pc::ModemStatus> status;
  with_stream([&](asio::posix::stream_descriptor&) {
    status = modem_status_ = modem_inputs_->read();
    if (!status) return;  // no modem lines (a pty): nothing to follow
    asio::io_context* io = &loop;
    watch_.emplace(
        *modem_inputs_, [this, io] { asio::post(*io, [this] { read_modem_status(); }); },
        [this, io](bool cannot_wait) {
          if (cannot_wait) asio::post(*io, [this] { start_polling(); });
        });
  });
  if (status) port_->set_modem_status(*status);
}

void SerialDeviceLine::read_modem_status() {
  std::optional<pc::ModemStatus> changed;
  with_stream([&](asio::posix::stream_descriptor&) {
    if (!watch_) return;
    std::optional<pc::ModemStatus> status = modem_inputs_->read();
    if (status && status != modem_status_) changed = modem_status_ = status;
  });
  if (changed) port_->set_modem_status(*changed);
}

// The watch has ended by now; its thread is joined here.
void SerialDeviceLine::start_polling() {
  asio::io_context* loop = io();
  with_stream([&](asio::posix::stream_descriptor&) {
    if (!watch_) return;
    watch_.reset();
    poll_timer_.emplace(*loop);
  });
  poll_modem_status();
}

void SerialDeviceLine::poll_modem_status() {
  std::optional<pc::ModemStatus> changed;
  with_stream([&](asio::posix::stream_descriptor&) {
    if (!poll_timer_) return;
    std::optional<pc::ModemStatus> status = modem_inputs_->read();
    if (!status) {
      // The device has gone: stop asking.
      poll_timer_.reset();
      return;
    }
    if (status != modem_status_) changed = modem_status_ = status;
    poll_timer_->expires_after(kModemPollInterval);
    poll_timer_->async_wait([this](const asio::error_code& error) {
      if (!error) poll_modem_status();
    });
  });
  if (changed) port_->set_modem_status(*changed);
}

void SerialDeviceLine::went_silent() {
  with_stream([this](asio::posix::stream_descriptor&) {
    watch_.reset();
    poll_timer_.reset();
    modem_inputs_->close();
  });
}

// The device is let go with the stream, as if it had one descriptor.
void SerialDeviceLine::closing() {
  watch_.reset();
  poll_timer_.reset();
  modem_inputs_->close();
}

}  // namespace peripherals
