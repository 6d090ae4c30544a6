// Timers and posted work on the CPU, with both clocks, and the test line's
// answering peer.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

#include "dos/conio.h"
#include "support/driver.h"

namespace {

using namespace support;

TEST(MachineTimers, TestClockFiresEachTimerAtItsDeadlineInOrder) {
  DriverRig pc;
  std::vector<std::pair<int, std::uint64_t>> fired;
  auto record = [&](int n) {
    // n is copied because record's parameter is gone by the time the timer fires; the list and the
    // rig outlive the callbacks and are held by reference.
    return [&, n] { fired.emplace_back(n, pc.clock().now_us()); };
  };
  pc.machine().schedule_after_us(3000, record(3));
  pc.machine().schedule_after_us(1000, record(1));
  const auto cancelled = pc.machine().schedule_after_us(2000, record(2));
  pc.machine().schedule_after_us(0, record(0));
  pc.machine().cancel_timer(cancelled);
  // Waiting for idle leaves the test clock at 0, so only the timer with no delay is due.
  pc.machine().wait_until_idle();
  EXPECT_EQ(fired, (std::vector<std::pair<int, std::uint64_t>>{{0, 0}}));
  // A single jump over both deadlines still shows each callback its own time, 1000 and 3000,
  // before the clock settles at 5000.
  pc.clock().advance_us(5000);
  EXPECT_EQ(fired, (std::vector<std::pair<int, std::uint64_t>>{{0, 0}, {1, 1000}, {3, 3000}}));
  EXPECT_EQ(pc.clock().now_us(), 5000u);
}

TEST(MachineTimers, RealClockTimersFireInDeadlineOrder) {
  pc::RealClock clock;
  pc::Machine machine(clock);
  machine.power_on();
  std::mutex mutex;
  std::vector<int> fired;
  std::promise<void> done;
  auto record = [&](int n) {
    return [&, n] {
      std::lock_guard lock(mutex);
      fired.push_back(n);
    };
  };
  machine.schedule_after_us(4000, [&] {
    // Runs the recorder to its end, releasing the mutex, before the promise lets the waiting loop
    // stop.
    record(4)();
    done.set_value();
  });
  machine.schedule_after_us(2000, record(2));
  // Its deadline falls before that of timer 4, which ends the test, so a failed cancel would show
  // up as a 3 in the list.
  machine.cancel_timer(machine.schedule_after_us(3000, record(3)));
  machine.schedule_after_us(1000, record(1));
  // No program runs: this thread is the CPU, and its delays run the loop.
  std::future<void> over = done.get_future();
  while (over.wait_for(std::chrono::seconds(0)) != std::future_status::ready) machine.delay_ms(1);
  std::lock_guard lock(mutex);
  EXPECT_EQ(fired, (std::vector<int>{1, 2, 4}));
}

// Work posted from another thread runs on the CPU, in the program's wait,
// before the machine counts as idle.
TEST(MachineTimers, PostedWorkRunsOnTheCpuBeforeIdle) {
  DriverRig pc;
  // Static, so the program's lambda can set it without a capture; atomic, because the program and
  // the test use it from different threads.
  static std::atomic<std::thread::id> cpu;
  pc.run([] {
    cpu = std::this_thread::get_id();
    // No key is ever pushed, so the program stays in this wait, where the posted work runs, and is
    // still unfinished at the end.
    pc::getch();
  });
  std::thread::id ran_on;
  pc.machine().post([&] { ran_on = std::this_thread::get_id(); });
  pc.machine().wait_until_idle();
  EXPECT_EQ(ran_on, cpu.load());
  EXPECT_NE(ran_on, std::this_thread::get_id());
  EXPECT_FALSE(pc.finished());
}

TEST(TestLineTest, AResponderAnswersFromInsideTheUartsSend) {
  DriverRig pc;
  open_port();
  pc.line().set_responder([&](std::uint8_t byte) {
    // The answer is injected while the UART is still handing over the byte, so the line must
    // accept input from within its own send.
    pc.line().inject(std::string(1, static_cast<char>(std::toupper(byte))));
  });
  g_driver.to_send = "ok";
  // Enabling THR-empty raises the interrupt at once, and the handler then feeds "ok" to the line
  // byte by byte.
  pc::outportb(reg(pc::uart::kIer), pc::uart::kIerReceivedData | pc::uart::kIerThrEmpty);
  pc.machine().wait_until_idle();
  EXPECT_EQ(pc.line().sent(), "ok");
  EXPECT_EQ(g_driver.received, "OK");
  EXPECT_EQ(pc.line().settings(), (pc::LineSettings{2400, 8, 'N', 1}));
  EXPECT_TRUE(pc.line().dtr());
  EXPECT_TRUE(pc.line().rts());
}

}  // namespace
