// The CPU's waits and the idle rule: a program that polls the keyboard while
// nothing happens blocks in the poll until something does (a key, a handler's
// return, a timer), so its busy loop costs no CPU time; a delay since the
// last look counts as something. Every wait is also where the CPU comes back
// to the PC, which lets a receiver waiting for the program's room look again.
#pragma once
#include "pc/activity_monitor.h"
#include "pc/clock.h"
#include "pc/keyboard.h"
#include "pc/machine_thread.h"
#include "pc/program_room.h"

namespace pc {

class IdleRule {
 public:
  IdleRule(Clock& clock, Keyboard& keyboard, ActivityMonitor& activity, MachineThread& thread,
           ProgramRoom& room)
      : clock_(clock), keyboard_(keyboard), activity_(activity), thread_(thread), room_(room) {}

  // CPU thread. Each throws PowerOff once the machine is off.
  void delay_ms(unsigned ms);
  // Blocks while no key is waiting and nothing has happened since the last
  // look. Returns true when a key is waiting.
  bool poll_key();
  // Blocks until a key is waiting.
  void wait_key();

 private:
  Clock& clock_;
  Keyboard& keyboard_;
  ActivityMonitor& activity_;
  MachineThread& thread_;
  ProgramRoom& room_;
};

}  // namespace pc
