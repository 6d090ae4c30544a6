// The idle rule: a CPU polling the keyboard with nothing happening sleeps in
// the kernel, and a key or an interrupt wakes it at once; power-off ends its
// waits; wait_until_idle() sees the CPU's last look.
#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "support/driver.h"

namespace {

using namespace support;

std::uint64_t cpu_time_ns(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return std::uint64_t(ts.tv_sec) * 1'000'000'000 + std::uint64_t(ts.tv_nsec);
}

std::atomic<std::uint64_t> g_cpu_thread_ns{0};
std::atomic<int> g_seen_received{0};
std::atomic<int> g_false_polls{0};

// The shape of the program's main loop: look at what the handler brought,
// then at the keyboard.
void poll_until_key() {
  for (;;) {
    g_seen_received = g_driver.received_count.load();
    if (pc::Machine::current().poll_key()) return;
    ++g_false_polls;
  }
}

TEST(IdleRule, APollLoopWithNothingHappeningUsesNoCpu) {
  DriverRig pc;
  g_false_polls = 0;
  open_port();
  clockid_t machine_thread_clock{};
  pc.machine().post([&] { pthread_getcpuclockid(pthread_self(), &machine_thread_clock); });
  pc.machine().launch([] {
    const std::uint64_t start = cpu_time_ns(CLOCK_THREAD_CPUTIME_ID);
    poll_until_key();
    g_cpu_thread_ns = cpu_time_ns(CLOCK_THREAD_CPUTIME_ID) - start;
  });
  pc.machine().wait_until_idle();
  const std::uint64_t machine_start = cpu_time_ns(machine_thread_clock);
  const auto interval = std::chrono::milliseconds(200);
  std::this_thread::sleep_for(interval);
  const std::uint64_t machine_ns = cpu_time_ns(machine_thread_clock) - machine_start;
  pc.machine().keyboard().push(pc::key::kEnter);
  pc.machine().wait_until_idle();
  ASSERT_TRUE(pc.machine().program_finished());

  const std::uint64_t one_percent_ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(interval).count() / 100;
  EXPECT_LT(g_cpu_thread_ns.load(), one_percent_ns);
  EXPECT_LT(machine_ns, one_percent_ns);
  EXPECT_LE(g_false_polls.load(), 2);
}

TEST(IdleRule, EveryInjectedByteIsSeenBeforeTheMachineIsIdle) {
  DriverRig pc;
  open_port();
  pc.machine().launch(poll_until_key);
  for (int i = 1; i <= 200; ++i) {
    pc.line().inject("b");
    pc.machine().wait_until_idle();
    ASSERT_EQ(g_seen_received.load(), i);
  }
  pc.machine().keyboard().push(pc::key::kEsc);
  pc.machine().wait_until_idle();
  EXPECT_TRUE(pc.machine().program_finished());
}

TEST(IdleRule, WaitKeyReturnsOnlyForAKey) {
  DriverRig pc;
  open_port();
  pc.machine().launch([] { pc::Machine::current().wait_key(); });
  pc.machine().wait_until_idle();
  pc.line().inject("z");
  pc.machine().wait_until_idle();
  EXPECT_EQ(g_driver.received, "z");
  EXPECT_FALSE(pc.machine().program_finished());
  pc.machine().keyboard().push(pc::key::kSpace);
  pc.machine().wait_until_idle();
  EXPECT_TRUE(pc.machine().program_finished());
}

// A loop that looks at the keyboard between delays (a pause that a key may
// end) is not held at its second look: time has passed since the first.
std::atomic<int> g_looks_between_delays{0};

TEST(IdleRule, ALookAfterADelayIsNotHeldUntilTheNextEvent) {
  DriverRig pc;
  g_looks_between_delays = 0;
  pc.machine().launch([] {
    for (int i = 0; i < 5; ++i) {
      pc::Machine::current().delay_ms(50);
      if (pc::Machine::current().poll_key()) return;
      ++g_looks_between_delays;
    }
  });
  pc.machine().wait_until_idle();
  EXPECT_TRUE(pc.machine().program_finished());
  EXPECT_EQ(g_looks_between_delays.load(), 5);
  EXPECT_EQ(pc.clock().now_us(), 250'000u);
}

TEST(IdleRule, PowerOffEndsABlockedWait) {
  for (auto entry : {+[] { pc::Machine::current().wait_key(); }, +[] { poll_until_key(); }}) {
    DriverRig pc;
    pc.machine().launch(entry);
    pc.machine().wait_until_idle();
    EXPECT_FALSE(pc.machine().program_finished());
    pc.machine().power_off();
    EXPECT_TRUE(pc.machine().program_finished());
  }
}

}  // namespace
