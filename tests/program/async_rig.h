// A powered-on PC with test lines at 0x3F8 and 0x2F8 (and 0x2E8 unless left
// empty), for driving the serial driver directly from the test and reading
// back the port accesses it made.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/test_line.h"

namespace async_rig {

// "in 2FB" for a read, "out 2FB=03" for a write: a failing comparison then
// shows the whole sequence readably.
inline std::string describe(const pc::IoAccess& access) {
  char text[16];
  if (access.kind == pc::IoAccess::kIn) {
    std::snprintf(text, sizeof text, "in %X", access.port);
  } else {
    std::snprintf(text, sizeof text, "out %X=%02X", access.port, access.value);
  }
  return text;
}

struct Rig {
  explicit Rig(bool uart_at_2e8 = true) : machine(clock, {.pace = false}) {
    machine.wire(pc::Machine::kCom1Base, com1);
    machine.wire(pc::Machine::kCom2Base, com2);
    if (uart_at_2e8) machine.wire(pc::Machine::kCom4Base, com4);
    machine.power_on();
  }

  void record() {
    trace.clear();
    machine.set_io_trace(&trace);
  }
  // Stops recording and gives what was recorded.
  std::vector<std::string> recorded() {
    machine.wait_until_idle();
    machine.set_io_trace(nullptr);
    std::vector<std::string> text;
    for (const auto& access : trace) text.push_back(describe(access));
    return text;
  }

  std::string screen_text() {
    std::string text;
    for (int row = 0; row < pc::VideoMemory::kRows; ++row) {
      for (int column = 0; column < pc::VideoMemory::kColumns; ++column) {
        text.push_back(static_cast<char>(machine.video().cell(column, row).ch));
      }
      text.push_back('\n');
    }
    return text;
  }

  pc::TestClock clock;
  pc::TestLine com1{clock};
  pc::TestLine com2{clock};
  pc::TestLine com4{clock};
  pc::Machine machine;
  std::vector<pc::IoAccess> trace;
};

}  // namespace async_rig
