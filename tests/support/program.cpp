// The whole program on the rig.
#include "support/program.h"

#include "dos/conio.h"
#include "main/main.h"
#include "serial/async.h"

namespace support {
namespace {

// Runs while the Rig base is being built, before the constructor body of Program. The ice setting
// is added here because program_machine_options does not take it.
RigOptions rig_options(const ProgramOptions& options) {
  RigOptions rig{.machine = program_machine_options(options.pace, options.ansi)};
  rig.machine.ice = options.ice;
  if (options.uart_at_com2) rig.test_lines.push_back(pc::Machine::kCom2Base);
  return rig;
}

}  // namespace

pc::MachineOptions program_machine_options(bool pace, bool ansi) {
  pc::MachineOptions machine;
  machine.pace = pace;
  // Evaluated anew at each call, so the room shrinks as received bytes wait. The subtraction is
  // unsigned and relies on the count not exceeding RecMask.
  machine.program_receive_room = [] {
    return std::size_t{program::RecMask} - program::AsyncInStat();
  };
  machine.ansi = ansi;
  return machine;
}

RigOptions serial_port_lines(bool with_com4) {
  RigOptions rig{.test_lines = {pc::Machine::kCom1Base, pc::Machine::kCom2Base}};
  if (with_com4) rig.test_lines.push_back(pc::Machine::kCom4Base);
  return rig;
}

Program::Program(ProgramOptions options) : Rig(rig_options(options)) {
  // The corners count from 0 and are inclusive, hence the - 1.
  video().fill(0, 0, pc::VideoMemory::kColumns - 1, pc::VideoMemory::kRows - 1,
               pc::Cell{static_cast<std::uint8_t>(options.dos_fill), options.dos_attr});
  // The CPU has not started yet, so setting the DOS cursor from here is safe.
  pc::gotoxy(options.dos_cursor_x, options.dos_cursor_y);
}

void Program::start() { run(program::main); }

// Waits for idle after the bytes go in, so a test can check the screen right after the call.
void Program::host(std::string_view bytes) {
  line().inject(bytes);
  idle();
}

}  // namespace support
