// The parts of the virtual PC and how they are held together; shared by the
// machine's source files only.
#pragma once
#include <array>
#include <asio.hpp>
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "pc/activity_monitor.h"
#include "pc/console.h"
#include "pc/interrupt_gate.h"
#include "pc/io_bus.h"
#include "pc/machine.h"
#include "pc/machine_thread.h"
#include "pc/pc_lock.h"
#include "pc/pic.h"
#include "pc/timer_queue.h"
#include "pc/uart_slot.h"

namespace pc {

struct Machine::Impl final : ClockObserver {
  static constexpr int kVectors = 256;
  static constexpr std::uint16_t kUartPorts = 8;

  Impl(Clock& clock, MachineOptions options);
  ~Impl() override;

  // Interrupts (machine_interrupts.cpp).
  void irq_inputs_changed_locked(int irq);
  void request_delivery_locked();
  void deliver();
  // True inside a handler run by the delivery loop, which holds the PC lock
  // and the gate for it: the handler's port accesses need not take the lock
  // again, and its cli and sti do nothing. Inline, as every port access asks.
  static bool in_handler() { return t_in_handler; }
  static inline thread_local bool t_in_handler = false;

  // The CPU came back to the PC, perhaps having taken received characters:
  // a receiver waiting for room looks again. CPU thread; cheap when none waits.
  void program_made_room();

  // The console's answers to the host, on the line of the port whose
  // received data reaches the program by interrupt (machine_replies.cpp).
  void reply_on_open_port(const std::uint8_t* data, std::size_t size);

  // Timers (machine_timers.cpp).
  void fire_due_timers();
  void arm_real_timer();
  bool timer_due() const;
  void settle();
  // The test clock's hooks.
  void before_advance() override;
  std::optional<std::uint64_t> next_deadline() const override;
  void stepped() override;

  Clock& clock;
  const MachineOptions options;

  VideoMemory video;
  Keyboard keyboard;
  Console console{video};

  PcLock pc_lock;
  IoBus bus;
  Pic pic{kPicInitialMask, kPicVectorBase};
  std::vector<std::unique_ptr<UartSlot>> uarts;
  std::array<InterruptHandler, kVectors> vectors{};

  InterruptGate gate;
  bool cpu_disabled = false;  // touched by the CPU thread only
  std::atomic<bool> delivery_requested{false};
  std::atomic<bool> receiver_waiting{false};  // for options.program_receive_room

  // Indexed by lost_byte_slot(base port).
  std::array<std::atomic<std::uint64_t>, 4> lost_bytes{};

  ActivityMonitor activity;
  TimerQueue timers;
  MachineThread thread{activity};
  asio::steady_timer real_timer{thread.io()};
  bool powered_on = false;
  std::atomic<bool> powered_off{false};
  std::thread cpu_thread;  // launch()
};

}  // namespace pc
