// The virtual PC: its parts and how they are wired, power, and the services
// each of its users calls, handed to the part that does the work.
#include "pc/machine.h"

#include <pthread.h>

#include <array>
#include <atomic>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>

#include "pc/console.h"
#include "pc/event_loop.h"
#include "pc/idle_rule.h"
#include "pc/interrupt_controller.h"
#include "pc/io_bus.h"
#include "pc/machine_timers.h"
#include "pc/uart_slot.h"

namespace pc {

namespace {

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
      : clock(machine_clock), options(machine_options) {
    bus.map(kPicCommandPort, 2, interrupts.pic_ports());
  }

  Clock& clock;
  const MachineOptions options;

  VideoMemory video;
  Keyboard keyboard;
  Console console{video};

  EventLoop loop;
  IoBus bus;
  InterruptController interrupts{bus, kPicInitialMask, kPicVectorBase, bios_irq_handler};
  MachineTimers timers{clock, loop.io()};
  // Wired before power-on, fixed from then on.
  std::vector<std::unique_ptr<UartSlot>> uarts;
  std::atomic<bool> powered_off{false};
  IdleRule idle{clock, keyboard, loop, timers, interrupts, uarts, powered_off};

  // Indexed by lost_byte_slot(base port).
  std::array<std::atomic<std::uint64_t>, 4> lost_bytes{};

  bool powered_on = false;
  std::atomic<bool> program_finished{false};
  // launch(): the CPU's own thread, while it runs the program.
  std::thread cpu_thread;
  std::atomic<bool> cpu_on_thread{false};
  std::atomic<std::thread::id> cpu_thread_id{};
};

// ---- Wiring and power ----

Machine::Machine(Clock& clock, MachineOptions options)
    : parts_(std::make_unique<Parts>(clock, options)) {
  // A key wakes a CPU waiting in the loop: it is something to look at.
  parts_->keyboard.set_listener([this] { parts_->loop.post([] {}); });
  parts_->video.set_bright_backgrounds(parts_->options.ice);
  if (parts_->options.ansi) {
    parts_->console.load_ansi_driver(
        [this](const std::uint8_t* data, std::size_t size) { reply_on_open_port(data, size); });
  }
}

Machine::~Machine() {
  power_off();
  // A program launched on a machine that never came on still has to end.
  parts_->powered_off = true;
  parts_->loop.post([] {});
  if (parts_->cpu_thread.joinable()) parts_->cpu_thread.join();
  Machine* expected = this;
  current_.compare_exchange_strong(expected, nullptr);
}

void Machine::wire(std::uint16_t base_port, Line& line) {
  Parts& p = *parts_;
  if (p.powered_on) throw std::logic_error("Machine::wire after power_on");
  const int irq = irq_of(base_port);
  // UARTs sharing an IRQ drive it together: the line is high while any is.
  auto irq_changed = [&p, irq] {
    bool level = false;
    for (const auto& slot : p.uarts) {
      if (slot->irq() == irq && slot->output()) level = true;
    }
    p.interrupts.set_irq(irq, level);
  };
  auto slot = std::make_unique<UartSlot>(base_port, irq, line, p.options.pace, p.timers,
                                         p.options.program_receive_room, irq_changed);
  slot->uart().set_fixed_rate(p.options.pace_bps);
  p.bus.map(base_port, kUartPorts, slot->uart());
  line.attach(*slot);
  p.uarts.push_back(std::move(slot));
}

void Machine::power_on() {
  if (parts_->powered_on) throw std::logic_error("Machine::power_on: already powered on");
  Machine* previous = current_.load();
  if (previous && !previous->parts_->powered_off) {
    throw std::logic_error("Machine::power_on: another machine is on");
  }
  current_ = this;
  parts_->powered_on = true;
  for (auto& slot : parts_->uarts) slot->line().start(*this);
}

void Machine::power_off() {
  Parts& p = *parts_;
  if (!p.powered_on || p.powered_off) return;
  p.powered_off = true;
  // A CPU waiting in the loop wakes to find the machine off.
  p.loop.post([] {});
  p.loop.stopped();
  if (p.cpu_thread.joinable()) p.cpu_thread.join();
  for (auto& slot : p.uarts) slot->line().stop();
  p.timers.clear();
  // Still current: a program that runs on after power-off gets PowerOff from
  // its next wait instead of finding no machine.
}

void Machine::no_machine() { throw std::logic_error("no machine is powered on"); }

void Machine::run(void (*entry)()) {
  parts_->program_finished = false;
  struct EndOfProgram {
    Parts& parts;
    ~EndOfProgram() {
      parts.interrupts.program_ended();
      parts.program_finished = true;
    }
  } end_of_program{*parts_};
  try {
    entry();
  } catch (const PowerOff&) {
  }
}

void Machine::launch(void (*entry)()) {
  Parts& p = *parts_;
  if (p.cpu_thread.joinable()) throw std::logic_error("Machine::launch: a program has run");
  p.program_finished = false;
  p.cpu_on_thread = true;
  p.cpu_thread = std::thread([this, entry] {
    Parts& parts = *parts_;
    parts.cpu_thread_id = std::this_thread::get_id();
    run(entry);
    // From here on the test's thread works the machine.
    parts.cpu_thread_id = std::thread::id{};
    parts.cpu_on_thread = false;
    parts.loop.stopped();
  });
}

bool Machine::cpu_elsewhere() const {
  const Parts& p = *parts_;
  // Acquire: a CPU thread that has stopped has done all it did to the machine
  // before this thread takes over.
  return p.cpu_on_thread.load(std::memory_order_acquire) &&
         p.cpu_thread_id.load(std::memory_order_relaxed) != std::this_thread::get_id();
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
  for (auto& slot : parts_->uarts) {
    // The program's driver is installed on the first port it listens to;
    // with no port open there is no host to answer.
    if (!slot->uart().receives_by_interrupt()) continue;
    slot->uart().send_reply(data, size);
    return;
  }
}

// ---- The DOS services ----

std::uint8_t Machine::in(std::uint16_t port) {
  if (cpu_elsewhere()) {
    std::uint8_t value = 0;
    on_cpu([&] { value = in(port); });
    return value;
  }
  return parts_->bus.in(port);
}

void Machine::out(std::uint16_t port, std::uint8_t value) {
  if (cpu_elsewhere()) {
    on_cpu([&] { out(port, value); });
    return;
  }
  Parts& p = *parts_;
  p.bus.out(port, value);
  // A request the write let through (writing IER with THR empty, unmasking
  // a line, OUT2) is taken before outportb returns.
  p.idle.take_interrupts();
}

InterruptHandler Machine::get_vector(int vector) {
  if (cpu_elsewhere()) {
    InterruptHandler handler = nullptr;
    on_cpu([&] { handler = get_vector(vector); });
    return handler;
  }
  return parts_->interrupts.vector(vector);
}

void Machine::set_vector(int vector, InterruptHandler handler) {
  if (cpu_elsewhere()) {
    on_cpu([&] { set_vector(vector, handler); });
    return;
  }
  parts_->interrupts.set_vector(vector, handler);
}

void Machine::disable_interrupts() { parts_->interrupts.disable(); }

void Machine::enable_interrupts() {
  parts_->interrupts.enable();
  parts_->idle.take_interrupts();
}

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
asio::io_context& Machine::io() { return parts_->loop.io(); }
void Machine::post(std::function<void()> fn) { parts_->loop.post(std::move(fn)); }

Machine::TimerId Machine::schedule_after_us(std::uint64_t delay_us, std::function<void()> fn) {
  if (cpu_elsewhere()) {
    TimerId id = 0;
    on_cpu([&] { id = schedule_after_us(delay_us, std::move(fn)); });
    return id;
  }
  return parts_->timers.schedule_after_us(delay_us, std::move(fn));
}

void Machine::cancel_timer(TimerId id) {
  if (cpu_elsewhere()) {
    on_cpu([&] { cancel_timer(id); });
    return;
  }
  parts_->timers.cancel(id);
}

// ---- Tests ----

void Machine::on_cpu(const std::function<void()>& fn) {
  if (!cpu_elsewhere()) {
    fn();
    return;
  }
  std::promise<void> done;
  parts_->loop.post([&] {
    fn();
    done.set_value();
  });
  done.get_future().wait();
}

Uart* Machine::uart(std::uint16_t base_port) {
  for (auto& slot : parts_->uarts) {
    if (slot->base() == base_port) return &slot->uart();
  }
  return nullptr;
}

void Machine::wait_until_idle() {
  Parts& p = *parts_;
  if (!cpu_elsewhere()) {
    if (!p.powered_off) p.idle.run_ready();
    return;
  }
  p.loop.wait_until_idle([&p] { return !p.cpu_on_thread.load() || p.powered_off.load(); });
}

bool Machine::program_finished() const { return parts_->program_finished.load(); }

void Machine::set_io_trace(std::vector<IoAccess>* trace) {
  on_cpu([this, trace] { parts_->bus.set_trace(trace); });
}

void Machine::advance_clock_us(std::uint64_t duration_us) {
  Parts& p = *parts_;
  if (p.powered_off) {
    p.clock.move_to(p.clock.now_us() + duration_us);
    return;
  }
  on_cpu([&p, duration_us] { p.idle.advance_to(p.clock.now_us() + duration_us); });
  wait_until_idle();
}

}  // namespace pc
