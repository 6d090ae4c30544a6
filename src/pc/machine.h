// The virtual PC: I/O port bus with its UARTs and 8259, interrupt vectors and
// the interrupt gate, video memory, BIOS keyboard buffer, DOS console state,
// and the machine thread whose event loop runs the device timers, the line
// peripherals and interrupt delivery. The program runs on the thread that
// calls run(): the CPU. The parts are classes of their own (PcLock,
// InterruptController, MachineTimers, IdleRule, ProgramRoom, UartSlot,
// MachineThread); the machine wires them and offers each of its users its
// own section below.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dos/dos.h"
#include "pc/clock.h"
#include "pc/io_access.h"
#include "pc/keyboard.h"
#include "pc/line.h"
#include "pc/pc_lock.h"
#include "pc/video_memory.h"

namespace pc {

class Console;
class Uart;

struct MachineOptions {
  // Pace characters at the UART's programmed rate in both directions. Off:
  // each character moves as soon as the other side can take it.
  bool pace = true;
  // Unpaced, how many more received characters the program can hold (the
  // free room of its receive buffer, read from any thread). With it a
  // receiver takes the next character only while the program has room for
  // it, so a fast line never outruns the program; what it has not taken yet
  // waits at the far end. Unset: the receiver takes characters at once.
  std::function<std::size_t()> program_receive_room = nullptr;
  // With pace: characters take the time of this rate (bits per second),
  // whatever divisor the program sets, and the lines hear it as the rate;
  // 0 keeps the programmed one.
  std::uint32_t pace_bps = 0;
  // The console's ANSI driver is loaded; it answers queries on the line of
  // the port the program has open.
  bool ansi = false;
  // Bit 7 of an attribute starts as a bright background (iCE colours), not blink.
  bool ice = false;
};

// Thrown out of a CPU wait (a key wait, delay) when the machine powers off
// under a running program; run() catches it.
struct PowerOff {};

class Machine final : public LineHost {
 public:
  static constexpr std::uint16_t kCom1Base = 0x3F8;  // IRQ 4, vector 0x0C
  static constexpr std::uint16_t kCom2Base = 0x2F8;  // IRQ 3, vector 0x0B
  static constexpr std::uint16_t kCom3Base = 0x3E8;  // IRQ 4
  static constexpr std::uint16_t kCom4Base = 0x2E8;  // IRQ 3
  static constexpr std::uint16_t kPicCommandPort = 0x20;
  static constexpr std::uint16_t kPicMaskPort = 0x21;
  static constexpr std::uint8_t kPicInitialMask = 0xB8;  // IRQ 3, 4, 5, 7 masked
  static constexpr int kPicVectorBase = 0x08;

  // ---- Wiring and power: the process entry and the tests ----

  explicit Machine(Clock& clock, MachineOptions options = {});
  ~Machine();  // powers off
  Machine(const Machine&) = delete;
  Machine& operator=(const Machine&) = delete;

  // Before power_on: a UART at base_port wired to line. A base port with no
  // line has no UART; its ports read 0xFF.
  void wire(std::uint16_t base_port, Line& line);

  // Starts the machine thread and the lines; the machine becomes current().
  void power_on();
  // Stops lines and the machine thread; a CPU blocked in a wait gets PowerOff.
  void power_off();
  static Machine& current();

  // Runs the program's entry on the calling thread, which becomes the CPU.
  // Returns when the entry returns or power_off interrupts it.
  void run(void (*entry)());
  // Tests: runs entry on a CPU thread of the machine's own, counted as running
  // from this call on, so wait_until_idle() right after it waits for the
  // program to block. power_off joins the thread.
  void launch(void (*entry)());

  // What the display and the Linux side share with the program.
  VideoMemory& video();
  Keyboard& keyboard();
  Console& console();
  // Received bytes the program reported lost (report_lost_byte), per serial
  // base port; any thread. Other ports are not counted.
  std::uint64_t lost_bytes(std::uint16_t base_port) const;

  // ---- The DOS services, behind services.h, conio.h and dos_io.h: the
  // CPU's, and its handlers' (in, out, the vectors and the interrupt flag) ----

  std::uint8_t in(std::uint16_t port);
  void out(std::uint16_t port, std::uint8_t value);
  InterruptHandler get_vector(int vector);
  void set_vector(int vector, InterruptHandler handler);
  void disable_interrupts();
  void enable_interrupts();
  void delay_ms(unsigned ms);
  // The idle rule: blocks the CPU while no key is waiting and nothing has
  // happened since the CPU last looked (a delay since then counts as
  // something). Returns true when a key is waiting.
  bool poll_key();
  // Blocks until a key is waiting.
  void wait_key();
  void count_lost_byte(std::uint16_t base_port);

  // ---- What a line may use (LineHost) ----

  Clock& clock() override;
  asio::io_context& io() override;
  void post(std::function<void()> fn) override;
  void run_on_machine_thread(const std::function<void()>& fn) override;
  bool on_machine_thread() const override;
  TimerId schedule_after_us(std::uint64_t delay_us, std::function<void()> fn) override;
  void cancel_timer(TimerId id) override;

  // ---- Test probes ----

  // With the PC lock held; nullptr when no UART is wired there.
  Uart* uart(std::uint16_t base_port);
  // The PC lock: serialises every register access, device timer and line
  // event. Not recursive: a line never calls its port from inside a call the
  // UART made to it (those hold the lock), it does so from its own events.
  // Held by a test to look at a UART.
  PcLock& pc_lock();
  // Waits until the CPU is blocked waiting for a key (or has finished its
  // program) and nothing is in flight: no interrupt waiting for delivery, no
  // posted work, no due timer.
  void wait_until_idle();
  bool program_finished() const;
  // Records every port access of the CPU and of handlers while set.
  void set_io_trace(std::vector<IoAccess>* trace);

 private:
  struct Parts;
  // The console's answers to the host, on the line of the port whose
  // received data reaches the program by interrupt.
  void reply_on_open_port(const std::uint8_t* data, std::size_t size);

  std::unique_ptr<Parts> parts_;
};

}  // namespace pc
