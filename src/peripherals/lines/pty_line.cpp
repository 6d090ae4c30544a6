// The pseudo-terminal line: opening, the raw slave side, the symlink.
#include "peripherals/lines/pty_line.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "peripherals/lines/line_error.h"

namespace peripherals {

PtyLine::PtyLine(const std::string& link) {
  master_fd_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master_fd_ < 0) throw system_error("open", "a pseudo-terminal", errno);
  char name[PATH_MAX];
  if (grantpt(master_fd_) != 0 || unlockpt(master_fd_) != 0 ||
      ptsname_r(master_fd_, name, sizeof name) != 0) {
    int error = errno;
    close_fds();
    throw system_error("set up", "a pseudo-terminal", error);
  }
  slave_path_ = name;
  slave_fd_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
  termios settings{};
  if (slave_fd_ < 0 || tcgetattr(slave_fd_, &settings) != 0) {
    int error = errno;
    close_fds();
    throw system_error("open", slave_path_, error);
  }
  // Bytes pass as they are, both ways: no echo, no line editing.
  cfmakeraw(&settings);
  tcsetattr(slave_fd_, TCSANOW, &settings);

  if (link.empty()) return;
  struct stat existing {};
  // A symlink left behind by an earlier run is replaced; anything else stays.
  if (lstat(link.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode)) ::unlink(link.c_str());
  if (::symlink(name, link.c_str()) != 0) {
    int error = errno;
    close_fds();
    throw system_error("create the link", link, error);
  }
  link_ = link;
}

PtyLine::~PtyLine() {
  stop();
  remove_link();
  close_fds();
}

void PtyLine::remove_link() {
  if (link_.empty()) return;
  char target[PATH_MAX];
  ssize_t size = ::readlink(link_.c_str(), target, sizeof target - 1);
  if (size >= 0 && slave_path_ == std::string(target, static_cast<std::size_t>(size))) {
    ::unlink(link_.c_str());
  }
  link_.clear();
}

void PtyLine::close_fds() {
  if (master_fd_ >= 0) ::close(master_fd_);
  if (slave_fd_ >= 0) ::close(slave_fd_);
  master_fd_ = slave_fd_ = -1;
}

asio::posix::stream_descriptor PtyLine::make_stream(asio::io_context& io) {
  int fd = master_fd_;
  master_fd_ = -1;
  return asio::posix::stream_descriptor(io, fd);
}

void PtyLine::started() {
  // A pty has no modem lines: it reads as a cable with the other end ready.
  port_->set_modem_status(pc::ModemStatus{.cts = true, .dsr = true, .ri = false, .dcd = true});
}

}  // namespace peripherals
