// Where the display waits: on the core the change was signalled from while
// quiet, anywhere it may run once awake, and never on a core it may not use.
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <thread>
#include <vector>

#include "peripherals/display/signaller_core.h"

namespace peripherals {
namespace {

cpu_set_t affinity() {
  cpu_set_t set;
  CPU_ZERO(&set);
  sched_getaffinity(0, sizeof set, &set);
  return set;
}

bool only(const cpu_set_t& set, int core) { return CPU_COUNT(&set) == 1 && CPU_ISSET(core, &set); }

// Runs fn on a thread of its own confined to cores (the test's own mask is
// left alone).
template <typename Fn>
void on_cores(const cpu_set_t& cores, Fn fn) {
  std::thread([&] {
    sched_setaffinity(0, sizeof cores, &cores);
    fn();
  }).join();
}

std::vector<int> usable_cores() {
  const cpu_set_t set = affinity();
  std::vector<int> cores;
  for (int core = 0; core < CPU_SETSIZE; ++core)
    if (CPU_ISSET(core, &set)) cores.push_back(core);
  return cores;
}

cpu_set_t just(int core) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(core, &set);
  return set;
}

TEST(SignallerCore, WaitsOnTheSignallersCoreAndGoesAnywhereOnceAwake) {
  const std::vector<int> cores = usable_cores();
  const int signaller = cores.back();
  SignallerCore core;
  on_cores(just(signaller), [&] { core.note(); });
  EXPECT_EQ(core.noted(), signaller);
  const cpu_set_t before = affinity();
  std::thread([&] {
    core.wait_there();
    EXPECT_EQ(core.waits_on(), signaller);
    EXPECT_TRUE(only(affinity(), signaller));
    // Signalled from elsewhere while it waited: it follows.
    if (cores.size() > 1) {
      on_cores(just(cores.front()), [&] { core.note(); });
      core.wait_there();
      EXPECT_EQ(core.waits_on(), cores.front());
      EXPECT_TRUE(only(affinity(), cores.front()));
    }
    core.go_anywhere();
    EXPECT_EQ(core.waits_on(), -1);
    const cpu_set_t after = affinity();
    EXPECT_TRUE(CPU_EQUAL(&after, &before));
  }).join();
}

TEST(SignallerCore, StaysPutBeforeAnySignalAndForACoreItMayNotUse) {
  const std::vector<int> cores = usable_cores();
  on_cores(just(cores.front()), [&] {
    SignallerCore core;  // may use the first core alone
    core.wait_there();
    EXPECT_EQ(core.waits_on(), -1);
    if (cores.size() < 2) return;
    on_cores(just(cores.back()), [&] { core.note(); });
    core.wait_there();
    EXPECT_EQ(core.waits_on(), -1);
    EXPECT_TRUE(only(affinity(), cores.front()));
  });
}

}  // namespace
}  // namespace peripherals
