// Console output speed: putch of printable text into the 80 x 22 level page
// window, scrolling at its bottom, alone and with a display taking the changes
// on another thread as the real one does; and the same through the ANSI
// driver, plain and as coloured as ls --color is.
#include <benchmark/benchmark.h>

#include <atomic>
#include <string>
#include <thread>

#include "dos/conio.h"
#include "pc/machine.h"
#include "pc/video_memory.h"
#include "support/test_clock.h"

namespace {

class PoweredMachine {
 public:
  explicit PoweredMachine(bool ansi = false) : machine_(clock_, {.ansi = ansi}) {
    machine_.power_on();
    pc::window(1, 1, 80, 22);
    pc::textattr(0x70);
  }
  ~PoweredMachine() { machine_.power_off(); }
  pc::Machine& machine() { return machine_; }

 private:
  support::TestClock clock_;
  pc::Machine machine_;
};

void write_text(benchmark::State& state) {
  int ch = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pc::putch('!' + ch));
    ch = (ch + 1) % 90;
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_Putch(benchmark::State& state) {
  PoweredMachine powered;
  write_text(state);
}
BENCHMARK(BM_Putch);

void BM_PutchWithDisplay(benchmark::State& state) {
  PoweredMachine powered;
  pc::VideoMemory& video = powered.machine().video();
  // The display copies while there is news, else asks video memory to tell
  // it of the next change and sleeps until it does.
  std::atomic<bool> changed{false};
  std::atomic<bool> done{false};
  video.set_change_listener([&] {
    changed.store(true);
    changed.notify_one();
  });
  std::thread display([&] {
    pc::VideoMemory::Snapshot snapshot;
    while (!done.load()) {
      if (video.take_changes(snapshot) || !video.listen_for_changes(snapshot)) continue;
      changed.wait(false);
      changed.store(false);
    }
  });
  write_text(state);
  done = true;
  changed.store(true);
  changed.notify_one();
  display.join();
  video.set_change_listener(nullptr);
}
BENCHMARK(BM_PutchWithDisplay);

void BM_PutchAnsiText(benchmark::State& state) {
  PoweredMachine powered(/*ansi=*/true);
  write_text(state);
}
BENCHMARK(BM_PutchAnsiText);

// Bytes of a listing in colour: a third of them are SGR sequences.
void BM_PutchAnsiColoured(benchmark::State& state) {
  PoweredMachine powered(/*ansi=*/true);
  const std::string listing = "\x1b[0m\x1b[01;34mdirectory\x1b[0m  \x1b[01;32mprogram\x1b[0m  ";
  std::size_t at = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(pc::putch(static_cast<unsigned char>(listing[at])));
    at = (at + 1) % listing.size();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PutchAnsiColoured);

}  // namespace

BENCHMARK_MAIN();
