// The PC's hardware services as a DOS compiler's dos.h gives them to a
// program: I/O ports, interrupt vectors, the processor's interrupt flag and
// the delay timer, the multiplex interrupt's check for an ANSI console driver;
// and one call of this PC's own, the count of received bytes the program had
// no room for.
// Every call goes to the machine that is powered on.
#pragma once
#include <cstdint>

namespace pc {

// An interrupt service routine. It runs on the CPU, between two of the
// program's steps where a PC would let an interrupt in (a wait, enable(), an
// outportb that raises a request), and no other handler runs until it
// returns; returning from it is the return from interrupt.
using InterruptHandler = void (*)();

std::uint8_t inportb(std::uint16_t port);
void outportb(std::uint16_t port, std::uint8_t value);

InterruptHandler getvect(int vector);
void setvect(int vector, InterruptHandler handler);

// The processor's interrupt flag. disable() waits for a running handler to
// return; inside a handler both change nothing.
void disable();
void enable();

// Waits ms milliseconds on the machine's clock.
void delay(unsigned ms);

// The install check of the ANSI console driver (INT 2Fh, AX=1A00h): 1 when
// one is loaded, so that control codes written to the console act as an
// ANSI terminal's do; 0 otherwise.
int ansi_installed();

// A byte the UART at base_port received that the program could not keep (its
// receive buffer was full). The machine counts them per port, so that the
// loss is told when the PC is switched off.
void report_lost_byte(std::uint16_t base_port);

}  // namespace pc
