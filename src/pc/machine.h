// The virtual PC: the I/O port bus with its UARTs and 8259, interrupt vectors
// and the CPU's interrupt flag, video memory, the BIOS keyboard buffer, DOS
// console state, the machine's timers and its event loop. The program runs on
// the thread that calls run(): the CPU. It also runs everything else of the
// machine: the event loop (the lines' I/O, the timers, the built-in modem)
// inside the PC's waiting services, and the handlers at the points a PC lets
// interrupts in. The parts are classes of their own (EventLoop,
// InterruptController, MachineTimers, IdleRule, UartSlot); the machine wires
// them and offers each of its users its own section below.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "dos/dos.h"
#include "pc/clock.h"
#include "pc/io_access.h"
#include "pc/keyboard.h"
#include "pc/line.h"
#include "pc/video_memory.h"

namespace pc {

class Console;
class Uart;

struct MachineOptions {
  // Pace characters at the UART's programmed rate in both directions. Off:
  // each character moves as soon as the other side can take it.
  bool pace = true;
  // Unpaced, how many more received characters the program can hold (the
  // free room of its receive buffer). With it a receiver takes the next
  // character only while the program has room for it, so a fast line never
  // outruns the program; what it has not taken yet waits at the far end.
  // Unset: the receiver takes characters at once.
  std::size_t (*program_receive_room)() = nullptr;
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

  // Starts the lines; the machine becomes current().
  void power_on();
  // Ends a program launched on a thread of its own (its next wait gets
  // PowerOff) and stops the lines.
  void power_off();
  // Inline: every DOS service the program calls starts here.
  static Machine& current() {
    Machine* machine = current_.load();
    if (!machine) [[unlikely]]
      no_machine();
    return *machine;
  }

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

  // ---- The DOS services, behind dos.h, conio.h, bios.h and stdio.h: the
  // CPU's (a handler's port accesses, cli and sti never come here) ----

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
  TimerId schedule_after_us(std::uint64_t delay_us, std::function<void()> fn) override;
  void cancel_timer(TimerId id) override;

  // ---- Tests ----
  // A test's thread works the machine while no program runs on a thread of
  // its own; while one does, the calls above that a test makes (in, out, the
  // vectors, timers, the I/O trace) are handed to the CPU and wait for it.

  // Runs fn on the CPU and returns once it has run: at once on the CPU itself
  // or while no program runs on a thread of its own.
  void on_cpu(const std::function<void()>& fn);
  // On the CPU; nullptr when no UART is wired there.
  Uart* uart(std::uint16_t base_port);
  // Returns once the CPU waits in the event loop with nothing ready and
  // nothing posted that has not run (or has finished its program). With no
  // program on a thread of its own, runs what is ready on the calling thread.
  void wait_until_idle();
  bool program_finished() const;
  // Records every port access of the CPU and of handlers while set.
  void set_io_trace(std::vector<IoAccess>* trace);
  // A virtual clock moves on by duration_us, each timer firing at its own
  // deadline with the handlers it lets in; returns once the machine is idle.
  void advance_clock_us(std::uint64_t duration_us);

 private:
  [[noreturn]] static void no_machine();
  // The machine powered on last; it stays current after power-off.
  static inline std::atomic<Machine*> current_{nullptr};
  struct Parts;
  // A program runs on a thread of its own, and it is not this one.
  bool cpu_elsewhere() const;
  // The console's answers to the host, on the line of the port whose
  // received data reaches the program by interrupt.
  void reply_on_open_port(const std::uint8_t* data, std::size_t size);

  std::unique_ptr<Parts> parts_;
};

}  // namespace pc
