// A pseudo-terminal as the line: another program (picocom, a shell through
// socat) opens its slave side, whose path is printed at start and may be
// symlinked at a path of the user's choice.
#pragma once
#include <string>

#include "peripherals/lines/stream_line.h"

namespace peripherals {

class PtyLine final : public DescriptorLine {
 public:
  // Opens the pty and makes the symlink when link is not empty; throws
  // LineError when either fails, or when link is the live link of another
  // pty that is open.
  explicit PtyLine(const std::string& link = {});
  ~PtyLine() override;  // closes the pty and removes the symlink
  PtyLine(const PtyLine&) = delete;
  PtyLine& operator=(const PtyLine&) = delete;

  const std::string& slave_path() const { return slave_path_; }
  const std::string& link() const { return link_; }
  // Removes the symlink if it still points at this pty.
  void remove_link();

 protected:
  asio::posix::stream_descriptor make_stream(asio::io_context& io) override;
  void started() override;

 private:
  void close_fds();
  void make_link(const std::string& link);

  int master_fd_ = -1;  // until the event loop takes it
  // Held open so that the master never hangs up when a peer closes the slave:
  // the next peer simply opens it again, and the line never spins on EIO.
  int slave_fd_ = -1;
  std::string slave_path_;
  std::string link_;
};

}  // namespace peripherals
