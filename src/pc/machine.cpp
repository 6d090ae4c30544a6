// The virtual PC: its parts and how they are wired, power, and the services
// each of its users calls, handed to the part that does the work.
#include "pc/machine.h"

#include <array>
#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>

#include "pc/activity_monitor.h"
#include "pc/console.h"
#include "pc/idle_rule.h"
#include "pc/interrupt_controller.h"
#include "pc/io_bus.h"
#include "pc/machine_thread.h"
#include "pc/machine_timers.h"
#include "pc/program_room.h"
#include "pc/uart_slot.h"

namespace pc {

namespace {

std::atomic<Machine*> g_current{nullptr};

constexpr std::uint16_t kUartPorts = 8;

// What the BIOS leaves at the hardware interrupt vectors: acknowledge the
// controller and return.
void bios_irq_handler() { outportb(Machine::kPicCommandPort, Pic::kNonSpecificEoi); }

int irq_of(std::uint16_t base_port) {
  switch (base_port) {
    case Machine::kCom1Base:
    case Machine::kCom3Base: return 4;
    case Machine::kCom2Base:
    case Machine::kCom4Base: return 3;
  }
  throw std::invalid_argument("no serial port at base port " + std::to_string(base_port) +
                              " (0x3F8, 0x2F8, 0x3E8 or 0x2E8)");
}

// The serial base ports' places in Parts::lost_bytes; -1 for any other port.
int lost_byte_slot(std::uint16_t base_port) {
  switch (base_port) {
    case Machine::kCom1Base: return 0;
    case Machine::kCom2Base: return 1;
    case Machine::kCom3Base: return 2;
    case Machine::kCom4Base: return 3;
  }
  return -1;
}

}  // namespace

// In the order they are built (and taken down in reverse).
struct Machine::Parts {
  Parts(Clock& machine_clock, MachineOptions machine_options)
      : clock(machine_clock), options(std::move(machine_options)) {
    bus.map(kPicCommandPort, 2, interrupts.pic_ports());
  }

  Clock& clock;
  const MachineOptions options;

  VideoMemory video;
  Keyboard keyboard;
  Console console{video};

  PcLock pc_lock;
  ActivityMonitor activity;
  MachineThread thread{activity};
  IoBus bus GUARDED_BY(the_pc_lock);
  InterruptController interrupts{
      pc_lock, bus, thread, activity, kPicInitialMask, kPicVectorBase, bios_irq_handler};
  MachineTimers timers{clock, thread, activity, [this] { interrupts.deliver_requested(); }};
  ProgramRoom room{pc_lock, options.program_receive_room};
  IdleRule idle{clock, keyboard, activity, thread, room};
  // Wired before power-on, fixed from then on.
  std::vector<std::unique_ptr<UartSlot>> uarts;

  // Indexed by lost_byte_slot(base port).
  std::array<std::atomic<std::uint64_t>, 4> lost_bytes{};

  bool powered_on = false;
  std::atomic<bool> powered_off{false};
  std::thread cpu_thread;  // launch()
};

// ---- Wiring and power ----

Machine::Machine(Clock& clock, MachineOptions options)
    : parts_(std::make_unique<Parts>(clock, std::move(options))) {
  parts_->keyboard.set_listener([this] { parts_->activity.event(); });
  parts_->video.set_bright_backgrounds(parts_->options.ice);
  if (parts_->options.ansi) {
    parts_->console.load_ansi_driver(
        [this](const std::uint8_t* data, std::size_t size) { reply_on_open_port(data, size); });
  }
}

Machine::~Machine() {
  power_off();
  // A program launched on a machine that never came on still has to end.
  parts_->activity.power_off();
  if (parts_->cpu_thread.joinable()) parts_->cpu_thread.join();
  Machine* expected = this;
  g_current.compare_exchange_strong(expected, nullptr);
}

void Machine::wire(std::uint16_t base_port, Line& line) {
  Parts& p = *parts_;
  if (p.powered_on) throw std::logic_error("Machine::wire after power_on");
  const int irq = irq_of(base_port);
  // UARTs sharing an IRQ drive it together: the line is high while any is.
  auto irq_changed = [&p, irq]() REQUIRES(the_pc_lock) {
    bool level = false;
    for (const auto& slot : p.uarts) {
      if (slot->irq() == irq && slot->output()) level = true;
    }
    p.interrupts.set_irq_locked(irq, level);
  };
  auto slot = std::make_unique<UartSlot>(base_port, irq, line, p.options.pace, p.pc_lock, p.timers,
                                         p.room, irq_changed);
  {
    PcLockGuard lock(p.pc_lock);
    slot->uart().set_fixed_rate(p.options.pace_bps);
    p.bus.map(base_port, kUartPorts, slot->uart());
    p.room.add_receiver(slot->uart());
  }
  line.attach(*slot);
  p.uarts.push_back(std::move(slot));
}

void Machine::power_on() {
  if (parts_->powered_on) throw std::logic_error("Machine::power_on: already powered on");
  Machine* previous = g_current.load();
  if (previous && !previous->parts_->powered_off) {
    throw std::logic_error("Machine::power_on: another machine is on");
  }
  g_current = this;
  parts_->powered_on = true;
  parts_->thread.start();
  for (auto& slot : parts_->uarts) slot->line().start(*this);
}

void Machine::power_off() {
  Parts& p = *parts_;
  if (!p.powered_on || p.powered_off) return;
  p.powered_off = true;
  p.activity.power_off();
  if (p.cpu_thread.joinable()) p.cpu_thread.join();
  for (auto& slot : p.uarts) slot->line().stop();
  p.thread.stop();
  p.timers.clear();
  // Still current: a program that runs on after power-off gets PowerOff from
  // its next wait instead of finding no machine.
}

Machine& Machine::current() {
  Machine* machine = g_current.load();
  if (!machine) throw std::logic_error("no machine is powered on");
  return *machine;
}

void Machine::run(void (*entry)()) {
  parts_->activity.program_started();
  struct EndOfProgram {
    Parts& parts;
    ~EndOfProgram() {
      parts.interrupts.program_ended();
      parts.activity.program_ended();
    }
  } end_of_program{*parts_};
  try {
    entry();
  } catch (const PowerOff&) {
  }
}

void Machine::launch(void (*entry)()) {
  if (parts_->cpu_thread.joinable()) throw std::logic_error("Machine::launch: a program runs");
  parts_->activity.program_started();
  parts_->cpu_thread = std::thread([this, entry] { run(entry); });
}

VideoMemory& Machine::video() { return parts_->video; }
Keyboard& Machine::keyboard() { return parts_->keyboard; }
Console& Machine::console() { return parts_->console; }

std::uint64_t Machine::lost_bytes(std::uint16_t base_port) const {
  const int slot = lost_byte_slot(base_port);
  if (slot < 0) return 0;
  return parts_->lost_bytes[static_cast<std::size_t>(slot)].load(std::memory_order_relaxed);
}

void Machine::reply_on_open_port(const std::uint8_t* data, std::size_t size) {
  // They go out through the UART's transmitter, ahead of the program's
  // output and at the line's pace, as a terminal's own answer would, and
  // never through the program's rings: the program sees neither the query's
  // reply nor its keyboard touched.
  PcLockGuard lock(parts_->pc_lock);
  for (auto& slot : parts_->uarts) {
    // The program's driver is installed on the first port it listens to;
    // with no port open there is no host to answer.
    if (!slot->uart().receives_by_interrupt()) continue;
    slot->uart().send_reply(data, size);
    return;
  }
}

// ---- The DOS services ----
// A handler's accesses come from the delivery loop, which holds the PC lock
// for it; every other access takes the lock.

std::uint8_t Machine::in(std::uint16_t port) {
  if (InterruptController::in_handler()) return InterruptController::handler_bus().in(port);
  Parts& p = *parts_;
  PcLockGuard lock(p.pc_lock);
  const std::uint8_t value = p.bus.in(port);
  p.interrupts.request_delivery_locked();
  return value;
}

void Machine::out(std::uint16_t port, std::uint8_t value) {
  if (InterruptController::in_handler()) {
    // The loop looks for the next request itself once the handler returns.
    InterruptController::handler_bus().out(port, value);
    return;
  }
  Parts& p = *parts_;
  PcLockGuard lock(p.pc_lock);
  p.bus.out(port, value);
  p.interrupts.request_delivery_locked();
}

InterruptHandler Machine::get_vector(int vector) {
  Parts& p = *parts_;
  if (InterruptController::in_handler()) {
    p.pc_lock.assert_held();
    return p.interrupts.vector_locked(vector);
  }
  PcLockGuard lock(p.pc_lock);
  return p.interrupts.vector_locked(vector);
}

void Machine::set_vector(int vector, InterruptHandler handler) {
  Parts& p = *parts_;
  if (InterruptController::in_handler()) {
    p.pc_lock.assert_held();
    p.interrupts.set_vector_locked(vector, handler);
    return;
  }
  PcLockGuard lock(p.pc_lock);
  p.interrupts.set_vector_locked(vector, handler);
}

void Machine::disable_interrupts() { parts_->interrupts.disable(); }
void Machine::enable_interrupts() { parts_->interrupts.enable(); }
void Machine::delay_ms(unsigned ms) { parts_->idle.delay_ms(ms); }
bool Machine::poll_key() { return parts_->idle.poll_key(); }
void Machine::wait_key() { parts_->idle.wait_key(); }

void Machine::count_lost_byte(std::uint16_t base_port) {
  const int slot = lost_byte_slot(base_port);
  if (slot < 0) return;
  parts_->lost_bytes[static_cast<std::size_t>(slot)].fetch_add(1, std::memory_order_relaxed);
}

// ---- What a line may use ----

Clock& Machine::clock() { return parts_->clock; }
asio::io_context& Machine::io() { return parts_->thread.io(); }
void Machine::post(std::function<void()> fn) { parts_->thread.post(std::move(fn)); }
void Machine::run_on_machine_thread(const std::function<void()>& fn) { parts_->thread.run(fn); }
bool Machine::on_machine_thread() const { return MachineThread::is_current(); }

Machine::TimerId Machine::schedule_after_us(std::uint64_t delay_us, std::function<void()> fn) {
  return parts_->timers.schedule_after_us(delay_us, std::move(fn));
}

void Machine::cancel_timer(TimerId id) { parts_->timers.cancel(id); }

// ---- Test probes ----

Uart* Machine::uart(std::uint16_t base_port) {
  parts_->pc_lock.assert_held();  // by the test that looks
  for (auto& slot : parts_->uarts) {
    if (slot->base() == base_port) return &slot->uart();
  }
  return nullptr;
}

PcLock& Machine::pc_lock() { return parts_->pc_lock; }

void Machine::wait_until_idle() {
  parts_->activity.wait_until_idle([this] { return parts_->timers.due(); });
}

bool Machine::program_finished() const { return parts_->activity.program_finished(); }

void Machine::set_io_trace(std::vector<IoAccess>* trace) {
  PcLockGuard lock(parts_->pc_lock);
  parts_->bus.set_trace(trace);
}

}  // namespace pc
