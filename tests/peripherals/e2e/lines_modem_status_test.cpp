// The serial device line's modem-status inputs: a thread of the line's own
// waits for their changes and ends when the line closes, even in the middle
// of a wait; a driver that cannot wait is polled instead; a pty has no
// inputs to follow.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <deque>
#include <future>
#include <mutex>

#include "lines_fake_port.h"
#include "peripherals/lines/modem_status_watch.h"
#include "peripherals/lines/serial_device_line.h"
#include "support/eventually.h"

namespace peripherals {
namespace {

using test_support::FakePort;
using test_support::run_until;
using test_support::settles;

// Inputs the test sets. A wait blocks in read() on a pipe that the test
// writes to at each change, so that only a change or a signal ends it and,
// as TIOCMIWAIT, it is restarted after a signal whose handler asks for that;
// a driver that cannot wait says ENOTTY at once.
class FakeModemInputs final : public ModemStatusSource {
 public:
  explicit FakeModemInputs(bool can_wait) : can_wait_(can_wait) {
    if (::pipe2(pipe_, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe";
  }
  ~FakeModemInputs() override {
    ::close(pipe_[0]);
    ::close(pipe_[1]);
  }

  std::optional<pc::ModemStatus> read() override {
    std::lock_guard lock(mutex_);
    return status_;
  }
  int wait() override {
    if (!can_wait_) {
      errno = ENOTTY;
      return -1;
    }
    ++waiting_;
    char byte;
    const ssize_t result = ::read(pipe_[0], &byte, 1);
    const int error = errno;
    --waiting_;
    if (result == 1) return 0;
    if (error == EINTR) ++interrupted_;
    errno = error;
    return -1;
  }

  void set(const pc::ModemStatus& status) {
    {
      std::lock_guard lock(mutex_);
      status_ = status;
    }
    if (::write(pipe_[1], "x", 1) != 1) ADD_FAILURE() << "pipe write";
  }
  bool waiting() const { return waiting_.load() > 0; }
  int interrupted() const { return interrupted_.load(); }

 private:
  const bool can_wait_;
  int pipe_[2] = {-1, -1};
  std::mutex mutex_;
  std::optional<pc::ModemStatus> status_{pc::ModemStatus{.cts = true, .dsr = true}};
  std::atomic<int> waiting_{0};
  std::atomic<int> interrupted_{0};
};

// Waits that come out as the script says, one after the other.
class ScriptedWaits final : public ModemStatusSource {
 public:
  explicit ScriptedWaits(std::deque<int> errors) : errors_(std::move(errors)) {}
  std::optional<pc::ModemStatus> read() override { return pc::ModemStatus{}; }
  int wait() override {
    std::lock_guard lock(mutex_);
    const int error = errors_.empty() ? EIO : errors_.front();
    if (!errors_.empty()) errors_.pop_front();
    if (error == 0) return 0;
    errno = error;
    return -1;
  }

 private:
  std::mutex mutex_;
  std::deque<int> errors_;  // 0 for a change
};

TEST(ModemStatusWatch, ReportsEachChangeUntilWaitingFails) {
  struct Case {
    const char* what;
    std::deque<int> waits;
    int changes;
    bool cannot_wait;
  };
  const Case cases[] = {
      {"changes, then a driver that cannot wait", {0, 0, ENOTTY}, 2, true},
      {"a stray signal is waited through", {EINTR, 0, EINTR, EIO}, 1, false},
      {"a driver that refuses the request", {EINVAL}, 0, true},
      {"a device that has gone", {0, ENXIO}, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedWaits source(c.waits);
    std::atomic<int> changes{0};
    std::promise<bool> ended;
    std::future<bool> how = ended.get_future();
    ModemStatusWatch watch(
        source, [&] { ++changes; }, [&](bool cannot_wait) { ended.set_value(cannot_wait); });
    ASSERT_EQ(how.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(how.get(), c.cannot_wait);
    EXPECT_EQ(changes.load(), c.changes);
  }
}

TEST(ModemStatusWatch, EndsWhenDestroyedEvenInTheMiddleOfAWait) {
  for (bool wait_first : {false, true}) {
    SCOPED_TRACE(wait_first ? "destroyed while waiting" : "destroyed at once");
    FakeModemInputs inputs(true);
    std::atomic<bool> called{false};
    {
      ModemStatusWatch watch(
          inputs, [&] { called = true; }, [&](bool) { called = true; });
      if (wait_first) {
        ASSERT_TRUE(support::eventually([&] { return inputs.waiting(); }));
      }
    }
    EXPECT_FALSE(inputs.waiting());
    EXPECT_FALSE(called.load());  // a stop is neither a change nor a failure
    if (wait_first) {
      EXPECT_GE(inputs.interrupted(), 1);
    }
  }
}

// A pty's slave stands in for the device; its master is held until the end.
struct Pty {
  Pty() {
    char name[64];
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) ADD_FAILURE() << "openpty";
    path = name;
  }
  ~Pty() {
    ::close(master);
    ::close(slave);
  }
  int master = -1;
  int slave = -1;
  std::string path;
};

TEST(SerialDeviceModemStatus, ChangesReachThePortWaitedOnOrPolled) {
  for (bool can_wait : {true, false}) {
    SCOPED_TRACE(can_wait ? "waited on" : "polled");
    Pty pty;
    asio::io_context io;
    FakePort port;
    auto owned = std::make_unique<FakeModemInputs>(can_wait);
    FakeModemInputs& inputs = *owned;
    SerialDeviceLine line(pty.path, std::move(owned));
    line.attach(port);
    test_support::start_on(line, io);
    const pc::ModemStatus first{.cts = true, .dsr = true};
    ASSERT_TRUE(run_until(io, [&] { return port.status() == first; }));
    for (const pc::ModemStatus next :
         {pc::ModemStatus{.cts = true, .dsr = true, .dcd = true}, pc::ModemStatus{.ri = true}}) {
      inputs.set(next);
      ASSERT_TRUE(run_until(io, [&] { return port.status() == next; }));
    }
    line.stop();
    EXPECT_FALSE(inputs.waiting());
  }
}

// A device line on a pty's slave, with the device's own modem-status inputs,
// started and settled.
class DeviceLineOnPty : public ::testing::Test {
 protected:
  void SetUp() override {
    line.attach(port);
    test_support::start_on(line, io);
    EXPECT_TRUE(settles(io));
  }

  Pty pty;
  asio::io_context io;
  FakePort port;
  SerialDeviceLine line{pty.path};
};

// The modem-status inputs are read through a descriptor of their own; it
// goes with the stream, so the device is free again once the line stops.
TEST_F(DeviceLineOnPty, AStoppedLineLetsTheDeviceGo) {
  line.stop();
  EXPECT_NO_THROW(SerialDeviceLine again(pty.path));
}

TEST_F(DeviceLineOnPty, APtyHasNoInputsToFollow) { EXPECT_FALSE(port.status().has_value()); }

}  // namespace
}  // namespace peripherals
