// What the line tests put in the UART's place: a port that records what a
// line delivers, with room the test sets, and an event loop the test
// runs on its own thread until something has happened.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <asio/io_context.hpp>

#include "pc/line.h"
#include "support/eventually.h"

namespace peripherals::test_support {

class FakePort final : public pc::LinePort {
 public:
  void receive(const std::uint8_t* data, std::size_t size) override {
    std::lock_guard lock(mutex_);
    received_.append(reinterpret_cast<const char*>(data), size);
  }
  std::size_t receive_room() const override { return room_; }
  void set_modem_status(const pc::ModemStatus& status) override {
    std::lock_guard lock(mutex_);
    status_ = status;
  }

  std::string received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  std::optional<pc::ModemStatus> status() const {
    std::lock_guard lock(mutex_);
    return status_;
  }
  void set_room(std::size_t room) { room_ = room; }

 private:
  mutable std::mutex mutex_;
  std::string received_;
  std::optional<pc::ModemStatus> status_;
  std::atomic<std::size_t> room_{SIZE_MAX};
};

// Runs the loop until done() holds or a few seconds have passed; the host's
// I/O is real, so this is the one place the line tests wait.
inline bool run_until(asio::io_context& io, const std::function<bool()>& done) {
  return support::eventually(
      [&] {
        if (done()) return true;
        io.restart();
        io.run_one_for(std::chrono::milliseconds(10));
        return false;
      },
      std::chrono::seconds(5), std::chrono::milliseconds(0));
}

// Runs what is ready now; a line spinning on an error or a hang-up always
// has something ready, so two rounds in a row with nothing to run show that
// it has settled.
inline bool settles(asio::io_context& io) {
  for (int round = 0; round < 100; ++round) {
    io.restart();
    if (io.poll() == 0) {
      io.restart();
      if (io.poll() == 0) return true;
    }
  }
  return false;
}

}  // namespace peripherals::test_support
