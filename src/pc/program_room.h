// The lossless wire: unpaced, a UART's receiver takes the next character only
// while the program has room for it (MachineOptions::program_receive_room),
// so a fast line never outruns the program and what it has not taken waits at
// the far end. This is the gauge of that room, the flag a receiver raises
// when it holds a character back for want of it, and the CPU's side, which
// lets the receivers look again whenever it comes back to the PC (a key poll,
// a key wait, a delay) having perhaps taken characters.
#pragma once
#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

#include "pc/pc_lock.h"
#include "pc/thread_annotations.h"

namespace pc {

class Uart;

class ProgramRoom {
 public:
  // gauge: the free room of the program's receive buffer, read from any
  // thread; unset, a receiver takes characters at once.
  ProgramRoom(PcLock& pc_lock, std::function<std::size_t()> gauge)
      : pc_lock_(pc_lock), gauge_(std::move(gauge)) {}

  // Before power-on: a UART whose receiver may wait here.
  void add_receiver(Uart& uart) { receivers_.push_back(&uart); }

  // The UART's side (PC lock held). SIZE_MAX without a gauge.
  std::size_t room() const { return gauge_ ? gauge_() : SIZE_MAX; }
  // A receiver found too little room: it waits until the CPU comes back.
  void receiver_waits() REQUIRES(the_pc_lock);

  // The CPU's side: a receiver that waits looks again. CPU thread; one fence
  // and one load when none waits.
  void cpu_came_back() EXCLUDES(the_pc_lock);

 private:
  PcLock& pc_lock_;
  const std::function<std::size_t()> gauge_;
  std::vector<Uart*> receivers_;
  std::atomic<bool> waiting_{false};
};

}  // namespace pc
