// The program's hardware services, forwarded to the machine that is on. A
// handler's port accesses and its cli and sti are answered here, without
// looking the machine up: they are most of what a received byte costs.
#include "dos/dos.h"

#include "pc/console.h"
#include "pc/interrupt_controller.h"
#include "pc/machine.h"

namespace pc {

std::uint8_t inportb(std::uint16_t port) {
  if (InterruptController::in_handler()) return InterruptController::handler_bus().in(port);
  return Machine::current().in(port);
}

void outportb(std::uint16_t port, std::uint8_t value) {
  if (InterruptController::in_handler()) {
    InterruptController::handler_bus().out(port, value);
    return;
  }
  Machine::current().out(port, value);
}

InterruptHandler getvect(int vector) { return Machine::current().get_vector(vector); }
void setvect(int vector, InterruptHandler handler) {
  Machine::current().set_vector(vector, handler);
}

// Inside a handler the flag is already clear, and stays so until it returns.
void disable() {
  if (!InterruptController::in_handler()) Machine::current().disable_interrupts();
}
void enable() {
  if (!InterruptController::in_handler()) Machine::current().enable_interrupts();
}

void delay(unsigned ms) { Machine::current().delay_ms(ms); }
int ansi_installed() { return Machine::current().console().ansi_loaded() ? 1 : 0; }
void report_lost_byte(std::uint16_t base_port) { Machine::current().count_lost_byte(base_port); }

}  // namespace pc
