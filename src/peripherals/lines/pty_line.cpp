// The pseudo-terminal line: opening, the raw slave side, the symlink.
#include "peripherals/lines/pty_line.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <sys/sysmacros.h>

#include <cerrno>
#include <climits>
#include <optional>

#include "peripherals/line_error.h"

namespace peripherals {
namespace {

// Unix 98 pty slaves (/dev/pts/N) have these majors; a node exists only
// while its pty is allocated.
constexpr unsigned kPtySlaveMajorFirst = 136;
constexpr unsigned kPtySlaveMajorLast = 143;

// The pty the symlink at link points at, when that pty is in use and is not
// own (whose number may be the one a crashed run left its link to).
std::optional<std::string> live_pty_at(const std::string& link, int own_fd) {
  struct stat target {};
  struct stat own {};
  if (::stat(link.c_str(), &target) != 0 || !S_ISCHR(target.st_mode)) return std::nullopt;
  const unsigned device_major = major(target.st_rdev);
  if (device_major < kPtySlaveMajorFirst || device_major > kPtySlaveMajorLast) return std::nullopt;
  if (::fstat(own_fd, &own) == 0 && own.st_rdev == target.st_rdev) return std::nullopt;
  char path[PATH_MAX];
  const ssize_t size = ::readlink(link.c_str(), path, sizeof path - 1);
  if (size < 0) return std::nullopt;
  return std::string(path, static_cast<std::size_t>(size));
}

}  // namespace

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
  try {
    make_link(link);
  } catch (...) {
    close_fds();
    throw;
  }
  link_ = link;
}

void PtyLine::make_link(const std::string& link) {
  struct stat existing {};
  if (lstat(link.c_str(), &existing) == 0 && S_ISLNK(existing.st_mode)) {
    // A link left behind by an earlier run is replaced; the live link of a
    // pty that is open (another port, another dialterm) is not.
    if (std::optional<std::string> pty = live_pty_at(link, slave_fd_)) {
      throw LineError("cannot create the link " + link + ": it is the link of " + *pty +
                      ", a pty in use (another dialterm's port?); choose another path");
    }
    ::unlink(link.c_str());
  }
  if (::symlink(slave_path_.c_str(), link.c_str()) != 0) {
    throw system_error("create the link", link, errno,
                       {{EEXIST, "it is not a symlink: remove it or choose another path"},
                        {ENOENT, "does its directory exist?"},
                        {EACCES, "choose a directory you may write to"}});
  }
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
