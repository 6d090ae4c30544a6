// The other side of a pseudo-terminal, as a terminal emulator: everything
// written to the slave is decoded by libvterm, so tests read back cells with
// their glyphs and colours, the cursor and the bells.
#pragma once
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>
#include <vterm.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "support/eventually.h"

namespace peripherals::testing {

// Moves a program's output from the master side of a pty into libvterm. A reader thread only
// collects bytes in received_; sync() and wait_until() take them out on the calling thread and
// feed() them to the emulator, whose callbacks update the bell count and mode flags. Output
// therefore shows up in cells, cursor and flags only through those two calls, so a test makes one
// of them before it reads the screen.
struct PeerCell {
  char32_t ch;  // a blank cell reads as ' '
  VTermColor fg;
  VTermColor bg;
  bool bold;
  bool blink;
};

class TerminalPeer {
 public:
  TerminalPeer(int columns, int rows) : columns_(columns), rows_(rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0)
      throw std::runtime_error("openpty");
    vterm_ = vterm_new(rows, columns);
    vterm_set_utf8(vterm_, 1);
    screen_ = vterm_obtain_screen(vterm_);
    // libvterm takes plain C function pointers, so the lambdas capture nothing and get the object
    // back through user.
    callbacks_.bell = [](void* user) {
      ++static_cast<TerminalPeer*>(user)->bells_;
      return 1;
    };
    callbacks_.settermprop = [](VTermProp prop, VTermValue* value, void* user) {
      if (prop == VTERM_PROP_CURSORVISIBLE)
        static_cast<TerminalPeer*>(user)->cursor_visible_ = value->boolean;
      if (prop == VTERM_PROP_ALTSCREEN)
        static_cast<TerminalPeer*>(user)->alt_screen_ = value->boolean;
      return 1;
    };
    vterm_screen_set_callbacks(screen_, &callbacks_, this);
    // Without this libvterm ignores a switch to the alternate screen, and alt_screen_ would stay
    // false.
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
    reader_ = std::thread([this] { read_master(); });
  }

  ~TerminalPeer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    // The reader polls master_ until it sees stopping_, so it is joined before the descriptors are
    // closed.
    reader_.join();
    close(slave_);
    close(master_);
    vterm_free(vterm_);
  }

  int slave() const { return slave_; }

  // What a user types.
  void type(const std::string& bytes) { write_all(master_, bytes); }

  void resize(int columns, int rows) {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    // The tests raise SIGWINCH themselves after this call; the emulator is resized separately to
    // match the pty.
    ioctl(master_, TIOCSWINSZ, &size);
    vterm_set_size(vterm_, rows, columns);
    columns_ = columns;
    rows_ = rows;
  }

  // Takes in everything written to the slave before this call.
  void sync() {
    // The count makes each marker unique. With "abc<<sync 1>>def" received, "abc" goes to the
    // emulator, the marker is dropped and "def" stays for the next call.
    const std::string marker = "<<sync " + std::to_string(++syncs_) + ">>";
    write_all(slave_, marker);
    std::unique_lock lock(mutex_);
    std::size_t at;
    // A timeout records a failure and returns from sync() alone; the calling test carries on.
    ASSERT_TRUE(
        changed_.wait_for(lock, std::chrono::seconds(10),
                          [&] { return (at = received_.find(marker)) != std::string::npos; }))
        << "no " << marker << " from the terminal";
    const std::string before = received_.substr(0, at);
    received_.erase(0, at + marker.size());
    // The emulator is not guarded by the mutex, so the reader can go on collecting while the bytes
    // are decoded.
    lock.unlock();
    feed(before);
  }

  // Takes in output until ready() holds, for output a thread produces.
  bool wait_until(const std::function<bool()>& ready) {
    return support::eventually(
        [&] {
          std::string bytes;
          {
            std::unique_lock lock(mutex_);
            // Waiting here for up to 20 ms paces the loop, which is why the polling interval below
            // is zero. After a quiet wait ready() is still checked, with nothing new fed.
            changed_.wait_for(lock, std::chrono::milliseconds(20),
                              [&] { return !received_.empty(); });
            bytes.swap(received_);
          }
          feed(bytes);
          return ready();
        },
        std::chrono::seconds(10), std::chrono::milliseconds(0));
  }

  PeerCell cell(int column, int row) const {
    VTermScreenCell raw{};
    // VTermPos takes the row first, the reverse of this method's parameters.
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &raw);
    return {raw.chars[0] == 0 ? U' ' : static_cast<char32_t>(raw.chars[0]), raw.fg, raw.bg,
            raw.attrs.bold != 0, raw.attrs.blink != 0};
  }

  std::string row_text(int row) const {
    char text[512];
    // The rectangle's end row and column are exclusive: row 24 of 80 columns is {24, 25, 0, 80}.
    const std::size_t n =
        vterm_screen_get_text(screen_, text, sizeof text, VTermRect{row, row + 1, 0, columns_});
    return std::string(text, n);
  }

  std::string screen_text() const {
    std::string text;
    for (int row = 0; row < rows_; ++row) text += row_text(row) + "\n";
    return text;
  }

  VTermPos cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vterm_), &pos);
    return pos;
  }

  // The colour as red, green, blue in the emulator's palette.
  VTermColor rgb(VTermColor color) const {
    // color is a by-value copy, so converting it in place leaves the caller's cell as it was.
    vterm_screen_convert_color_to_rgb(screen_, &color);
    return color;
  }

  int bells() const { return bells_; }
  bool cursor_visible() const { return cursor_visible_; }
  bool alt_screen() const { return alt_screen_; }
  std::size_t bytes_seen() const { return bytes_seen_; }

 private:
  static void write_all(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      // A write may take only part of the bytes, so the loop goes on from done.
      const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) throw std::runtime_error("write to the pty");
      done += static_cast<std::size_t>(n);
    }
  }

  void feed(const std::string& bytes) {
    // Markers from sync() are cut out before this point, so a program that wrote nothing leaves
    // the count at 0.
    bytes_seen_ += bytes.size();
    if (!bytes.empty()) vterm_input_write(vterm_, bytes.data(), bytes.size());
    vterm_screen_flush_damage(screen_);
  }

  void read_master() {
    char buffer[4096];
    while (true) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_) return;
      }
      pollfd fd{master_, POLLIN, 0};
      // The timeout brings the loop back to check stopping_ at least every 20 ms while the
      // terminal is quiet.
      if (poll(&fd, 1, 20) <= 0) continue;
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return;  // the slave side is gone
      std::lock_guard lock(mutex_);
      received_.append(buffer, static_cast<std::size_t>(n));
      changed_.notify_all();
    }
  }

  int master_ = -1;
  int slave_ = -1;
  int columns_;
  int rows_;
  VTerm* vterm_;
  VTermScreen* screen_;
  VTermScreenCallbacks callbacks_{};
  int bells_ = 0;
  bool cursor_visible_ = true;
  bool alt_screen_ = false;
  std::size_t bytes_seen_ = 0;
  int syncs_ = 0;

  // Guards received_ and stopping_, the state shared with the reader thread; the emulator and the
  // flags set by its callbacks belong to the test's thread.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string received_;
  bool stopping_ = false;
  std::thread reader_;
};

}  // namespace peripherals::testing
