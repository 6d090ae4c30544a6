// The program's hardware services, forwarded to the machine that is on.
#include "dos/dos.h"

#include "pc/machine.h"

namespace pc {

std::uint8_t inportb(std::uint16_t port) { return Machine::current().in(port); }
void outportb(std::uint16_t port, std::uint8_t value) { Machine::current().out(port, value); }
InterruptHandler getvect(int vector) { return Machine::current().get_vector(vector); }
void setvect(int vector, InterruptHandler handler) {
  Machine::current().set_vector(vector, handler);
}
void disable() { Machine::current().disable_interrupts(); }
void enable() { Machine::current().enable_interrupts(); }
void delay(unsigned ms) { Machine::current().delay_ms(ms); }
void report_lost_byte(std::uint16_t base_port) { Machine::current().count_lost_byte(base_port); }

}  // namespace pc
