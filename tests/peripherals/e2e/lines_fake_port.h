// What the line tests put in the UART's place and the machine's: a port that
// records what a line delivers, with room the test sets, and a host whose
// event loop the test runs on its own thread until something has happened.
#pragma once
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include <asio/io_context.hpp>
#include <asio/post.hpp>

#include "pc/clock.h"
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

// The machine's side of a line: the test's event loop and the real clock.
class FakeHost final : public pc::LineHost {
 public:
  explicit FakeHost(asio::io_context& io) : io_(io) {}
  pc::Clock& clock() override { return clock_; }
  asio::io_context& io() override { return io_; }
  void post(std::function<void()> fn) override { asio::post(io_, std::move(fn)); }
  // The stream lines set no machine timers.
  TimerId schedule_after_us(std::uint64_t, std::function<void()>) override { return 0; }
  void cancel_timer(TimerId) override {}

 private:
  asio::io_context& io_;
  pc::RealClock clock_;
};

// Starts a stream line on the test's loop (it keeps only the loop).
inline void start_on(pc::Line& line, asio::io_context& io) {
  FakeHost host(io);
  line.start(host);
}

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
