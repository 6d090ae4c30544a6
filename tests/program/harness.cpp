// Whole-program test harness: wires a test line at 0x2F8, paints the DOS
// screen, and runs program::main on its own CPU thread.
#include "harness.h"

#include "main/main.h"
#include "pc/conio.h"
#include "pc/keyboard.h"
#include "serial/async.h"

namespace harness {

namespace {

pc::MachineOptions machine_options(const Options& options) {
  pc::MachineOptions machine;
  machine.pace = options.pace;
  machine.program_receive_room = [] { return std::size_t{program::RecMask} - program::AsyncInStat(); };
  machine.ansi = options.ansi;
  return machine;
}

std::uint16_t key_for(char ch) {
  switch (ch) {
    case '\r':
      return pc::key::kEnter;
    case '\b':
      return pc::key::kBackspace;
    default:
      return pc::key::for_char(static_cast<std::uint8_t>(ch));
  }
}

}  // namespace

Program::Program(Options options)
    : options_(options), machine_(clock_, machine_options(options)) {
  if (options_.uart_at_com2) machine_.wire(pc::Machine::kCom2Base, line_);
  machine_.power_on();
  machine_.video().fill(0, 0, pc::VideoMemory::kColumns - 1, pc::VideoMemory::kRows - 1,
                        pc::Cell{static_cast<std::uint8_t>(options_.dos_fill), options_.dos_attr});
  // The CPU has not started yet, so setting the DOS cursor from here is safe.
  pc::gotoxy(options_.dos_cursor_x, options_.dos_cursor_y);
}

// Powering off ends a program still waiting and joins its CPU thread.
Program::~Program() { machine_.power_off(); }

void Program::start() {
  machine_.launch(program::main);
  machine_.wait_until_idle();
}

void Program::key(std::uint16_t key_word) { keys({key_word}); }

void Program::keys(std::initializer_list<std::uint16_t> key_words) {
  for (std::uint16_t word : key_words) {
    // A full BIOS buffer takes more once the program has read what it holds.
    while (!machine_.keyboard().push(word)) machine_.wait_until_idle();
  }
  machine_.wait_until_idle();
}

void Program::type(std::string_view text) {
  for (char ch : text) {
    while (!machine_.keyboard().push(key_for(ch))) machine_.wait_until_idle();
  }
  machine_.wait_until_idle();
}

void Program::host(std::string_view bytes) {
  line_.inject(bytes);
  machine_.wait_until_idle();
}

pc::Cell Program::cell(int column, int row) const {
  // Reading video memory does not change the machine; its accessors are
  // simply not const.
  return const_cast<pc::Machine&>(machine_).video().cell(column - 1, row - 1);
}

std::string Program::text(int left, int right, int row) const {
  std::string s;
  for (int column = left; column <= right; ++column) {
    s.push_back(static_cast<char>(cell(column, row).ch));
  }
  return s;
}

std::string Program::row_text(int row) const { return text(1, pc::VideoMemory::kColumns, row); }

std::uint8_t Program::attr(int column, int row) const { return cell(column, row).attr; }

// Cursor and bell count come with the display's snapshot; no display runs
// here, so taking the changes disturbs nothing.
std::pair<int, int> Program::cursor() const {
  pc::VideoMemory::Snapshot snapshot;
  const_cast<pc::Machine&>(machine_).video().take_changes(snapshot);
  return {snapshot.cursor_column + 1, snapshot.cursor_row + 1};
}

std::uint64_t Program::bells() const {
  pc::VideoMemory::Snapshot snapshot;
  const_cast<pc::Machine&>(machine_).video().take_changes(snapshot);
  return snapshot.bells;
}

bool Program::finished() const { return machine_.program_finished(); }

}  // namespace harness
