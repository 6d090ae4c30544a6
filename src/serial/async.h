// ASYNC: the interrupt-driven UART driver with its receive and transmit rings.
#pragma once
#include <atomic>
#include <cstdint>

namespace program {

constexpr std::uint16_t RecMask = 8191;
constexpr std::uint16_t TransMask = 255;

extern std::int8_t RecBuffer[RecMask + 1];
extern std::int8_t TransBuffer[TransMask + 1];
// The only data the handler shares with the program outside the interrupt
// gate: one writer each, data stored before the index moves.
extern std::atomic<std::uint16_t> RecHead;    // written by AsyncISR
extern std::atomic<std::uint16_t> RecTail;    // written by AsyncIn
extern std::atomic<std::uint16_t> TransHead;  // written by AsyncOut
extern std::atomic<std::uint16_t> TransTail;  // written by AsyncISR

extern std::uint16_t Port;
extern std::uint8_t VectorNum;
extern std::uint8_t EnableIRQ;
extern std::uint8_t DisableIRQ;
extern std::uint16_t THR, RDR, BRDL, BRDH, IER, IIR, LCR, MCR, LSR, MSR;

std::int16_t AsyncInit(std::int16_t CommPort);
void AsyncStop();
void AsyncSet(std::int16_t Baud, std::uint16_t Control);
void AsyncHand(std::uint16_t Hand);
std::int8_t AsyncIn();
void AsyncOut(std::uint8_t c);
std::uint16_t AsyncInStat();
std::uint16_t AsyncOutStat();
std::uint16_t AsyncStat();
void AsyncClear();
void AsyncISR();

void send_string(const char* s);
// Moves the waiting received bytes into s, which holds size bytes; always
// terminated.
void receive_string(char* s, std::uint16_t size);
std::uint16_t wrap(std::uint16_t x, std::uint16_t mask);

}  // namespace program
