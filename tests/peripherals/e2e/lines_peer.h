// The other side of a line in the line tests: a file descriptor the test
// writes to and reads from without blocking.
#pragma once
#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace peripherals::test_support {

class Peer {
 public:
  explicit Peer(int fd) : fd_(fd) { ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK); }
  static Peer open(const std::string& path) {
    return Peer(::open(path.c_str(), O_RDWR | O_NOCTTY));
  }
  Peer(Peer&& other) noexcept : fd_(other.fd_), read_(std::move(other.read_)) { other.fd_ = -1; }
  Peer(const Peer&) = delete;
  ~Peer() { close(); }

  bool is_open() const { return fd_ >= 0; }
  int fd() const { return fd_; }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool write(std::string_view bytes) {
    return ::write(fd_, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
  }
  // Everything read so far, after reading what is waiting now.
  const std::string& read() {
    char buffer[4096];
    ssize_t size;
    while ((size = ::read(fd_, buffer, sizeof buffer)) > 0)
      read_.append(buffer, static_cast<std::size_t>(size));
    return read_;
  }

 private:
  int fd_;
  std::string read_;
};

}  // namespace peripherals::test_support
