// The lossless wire's flag between the UARTs' receivers and the CPU.
#include "pc/program_room.h"

#include "pc/uart.h"

namespace pc {

void ProgramRoom::receiver_waits() {
  pc_lock_.assert_held();
  waiting_.store(true, std::memory_order_relaxed);
  // Pairs with the fence in cpu_came_back(): either the CPU sees the flag
  // there, or the UART's second look sees the room it made.
  std::atomic_thread_fence(std::memory_order_seq_cst);
}

void ProgramRoom::cpu_came_back() {
  std::atomic_thread_fence(std::memory_order_seq_cst);
  if (!waiting_.load(std::memory_order_relaxed)) return;
  PcLockGuard lock(pc_lock_);
  waiting_.store(false, std::memory_order_relaxed);
  for (Uart* uart : receivers_) uart->program_made_room();
}

}  // namespace pc
