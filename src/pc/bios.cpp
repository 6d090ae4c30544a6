// The BIOS keyboard call over the current machine's keyboard buffer.
#include "dos/bios.h"

#include "pc/machine.h"

namespace pc {
namespace {

std::uint16_t wait_and_pop() {
  Machine& machine = Machine::current();
  for (;;) {
    machine.wait_key();
    if (auto word = machine.keyboard().pop()) return *word;
  }
}

}  // namespace

int bioskey(int command) {
  Machine& machine = Machine::current();
  switch (command) {
    case bios::kReadKey: return wait_and_pop();
    case bios::kPeekKey:
      if (!machine.poll_key()) return 0;
      return machine.keyboard().peek().value_or(0);
    case bios::kShiftState: return 0;  // no shift keys held: the display only passes whole keys
    default: return 0;
  }
}

int ungetkey(int key_word) {
  return Machine::current().keyboard().put_back(static_cast<std::uint16_t>(key_word)) ? key_word
                                                                                      : 0;
}

}  // namespace pc
