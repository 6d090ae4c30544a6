// The virtual PC: construction, wiring, power and the CPU's port and vector
// services.
#include "pc/machine.h"

#include <stdexcept>

#include "pc/machine_impl.h"

namespace pc {

namespace {

std::atomic<Machine*> g_current{nullptr};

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

// The serial base ports' places in Impl::lost_bytes; -1 for any other port.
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

Machine::Impl::Impl(Clock& machine_clock, MachineOptions machine_options)
    : clock(machine_clock), options(machine_options) {
  for (int irq = 0; irq < Pic::kLines; ++irq) vectors[kPicVectorBase + irq] = bios_irq_handler;
  bus.map(kPicCommandPort, 2, pic);
  keyboard.set_listener([this] { activity.event(); });
  if (options.ansi) {
    console.load_ansi_driver(
        [this](const std::uint8_t* data, std::size_t size) { reply_on_open_port(data, size); });
  }
  clock.set_observer(this);
}

Machine::Impl::~Impl() { clock.set_observer(nullptr); }

Machine::Machine(Clock& clock, MachineOptions options)
    : impl_(std::make_unique<Impl>(clock, options)) {}

Machine::~Machine() {
  power_off();
  // A program launched on a machine that never came on still has to end.
  impl_->activity.power_off();
  if (impl_->cpu_thread.joinable()) impl_->cpu_thread.join();
  Machine* expected = this;
  g_current.compare_exchange_strong(expected, nullptr);
}

void Machine::wire(std::uint16_t base_port, Line& line) {
  if (impl_->powered_on) throw std::logic_error("Machine::wire after power_on");
  const int irq = irq_of(base_port);
  auto slot = std::make_unique<UartSlot>(
      *this, base_port, irq, line, impl_->options.pace,
      [this, irq] { impl_->irq_inputs_changed_locked(irq); },
      impl_->options.program_receive_room, impl_->receiver_waiting);
  slot->uart().set_fixed_rate(impl_->options.pace_bps);
  impl_->bus.map(base_port, Impl::kUartPorts, slot->uart());
  line.attach(*slot);
  impl_->uarts.push_back(std::move(slot));
}

void Machine::power_on() {
  if (impl_->powered_on) throw std::logic_error("Machine::power_on: already powered on");
  Machine* previous = g_current.load();
  if (previous && !previous->impl_->powered_off) {
    throw std::logic_error("Machine::power_on: another machine is on");
  }
  g_current = this;
  impl_->powered_on = true;
  impl_->thread.start();
  for (auto& slot : impl_->uarts) slot->line().start(*this);
}

void Machine::power_off() {
  if (!impl_->powered_on || impl_->powered_off) return;
  impl_->powered_off = true;
  impl_->activity.power_off();
  if (impl_->cpu_thread.joinable()) impl_->cpu_thread.join();
  for (auto& slot : impl_->uarts) slot->line().stop();
  impl_->thread.stop();
  impl_->timers.clear();
  // Still current: a program that runs on after power-off gets PowerOff from
  // its next wait instead of finding no machine.
}

Machine& Machine::current() {
  Machine* machine = g_current.load();
  if (!machine) throw std::logic_error("no machine is powered on");
  return *machine;
}

void Machine::run(void (*entry)()) {
  impl_->activity.program_started();
  struct EndOfProgram {
    Impl& impl;
    ~EndOfProgram() {
      // A program that ends inside a disabled section leaves the gate open.
      if (impl.cpu_disabled) {
        impl.cpu_disabled = false;
        impl.gate.release();
      }
      impl.activity.program_ended();
    }
  } end_of_program{*impl_};
  try {
    entry();
  } catch (const PowerOff&) {
  }
}

void Machine::launch(void (*entry)()) {
  if (impl_->cpu_thread.joinable()) throw std::logic_error("Machine::launch: a program runs");
  impl_->activity.program_started();
  impl_->cpu_thread = std::thread([this, entry] { run(entry); });
}

bool Machine::program_finished() const { return impl_->activity.program_finished(); }

Clock& Machine::clock() { return impl_->clock; }
VideoMemory& Machine::video() { return impl_->video; }
Keyboard& Machine::keyboard() { return impl_->keyboard; }
Console& Machine::console() { return impl_->console; }
PcLock& Machine::pc_lock() { return impl_->pc_lock; }
asio::io_context& Machine::io() { return impl_->thread.io(); }

Uart* Machine::uart(std::uint16_t base_port) {
  for (auto& slot : impl_->uarts) {
    if (slot->base() == base_port) return &slot->uart();
  }
  return nullptr;
}

void Machine::count_lost_byte(std::uint16_t base_port) {
  const int slot = lost_byte_slot(base_port);
  if (slot >= 0) impl_->lost_bytes[static_cast<std::size_t>(slot)].fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t Machine::lost_bytes(std::uint16_t base_port) const {
  const int slot = lost_byte_slot(base_port);
  return slot < 0 ? 0 : impl_->lost_bytes[static_cast<std::size_t>(slot)].load(std::memory_order_relaxed);
}

void Machine::set_io_trace(std::vector<IoAccess>* trace) {
  std::lock_guard lock(impl_->pc_lock);
  impl_->bus.set_trace(trace);
}

std::uint8_t Machine::in(std::uint16_t port) {
  if (Impl::in_handler()) {
    impl_->pc_lock.assert_held();
    return impl_->bus.in(port);
  }
  std::lock_guard lock(impl_->pc_lock);
  const std::uint8_t value = impl_->bus.in(port);
  impl_->request_delivery_locked();
  return value;
}

void Machine::out(std::uint16_t port, std::uint8_t value) {
  if (Impl::in_handler()) {
    // The loop looks for the next request itself once the handler returns.
    impl_->pc_lock.assert_held();
    impl_->bus.out(port, value);
    return;
  }
  std::lock_guard lock(impl_->pc_lock);
  impl_->bus.out(port, value);
  impl_->request_delivery_locked();
}

InterruptHandler Machine::get_vector(int vector) {
  if (Impl::in_handler()) {
    impl_->pc_lock.assert_held();
    return impl_->vectors.at(static_cast<std::size_t>(vector));
  }
  std::lock_guard lock(impl_->pc_lock);
  return impl_->vectors.at(static_cast<std::size_t>(vector));
}

void Machine::set_vector(int vector, InterruptHandler handler) {
  if (Impl::in_handler()) {
    impl_->pc_lock.assert_held();
    impl_->vectors.at(static_cast<std::size_t>(vector)) = handler;
    return;
  }
  std::lock_guard lock(impl_->pc_lock);
  impl_->vectors.at(static_cast<std::size_t>(vector)) = handler;
}

}  // namespace pc
