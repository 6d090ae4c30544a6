// The powered machine the tests run on.
#include "support/rig.h"

#include <cstdio>
#include <stdexcept>

#include "pc/keyboard.h"

namespace support {
namespace {

// The machine runs a plain function; one rig is powered at a time.
std::function<void()> g_body;
void run_body() { g_body(); }

}  // namespace

std::string describe(const pc::IoAccess& access) {
  char text[16];
  if (access.kind == pc::IoAccess::kIn) {
    std::snprintf(text, sizeof text, "in %X", access.port);
  } else {
    std::snprintf(text, sizeof text, "out %X=%02X", access.port, access.value);
  }
  return text;
}

// The lines are wired and the clock is given its machine before power-on, so both are in place
// when the machine starts.
Rig::Rig(RigOptions options) : machine_(clock_, options.machine) {
  for (std::uint16_t base_port : options.test_lines) {
    // List a port only once: a second entry would destroy the TestLine the machine was just wired
    // to.
    auto& line = test_lines_[base_port] = std::make_unique<TestLine>(clock_);
    machine_.wire(base_port, *line);
  }
  for (const WiredLine& wired : options.lines) machine_.wire(wired.base_port, *wired.line);
  clock_.drive(&machine_);
  machine_.power_on();
}

Rig::~Rig() {
  // Power goes off while the lines and the clock's machine are still there. The members then go in
  // reverse order of declaration, the machine before the lines and clock it refers to.
  machine_.power_off();
  clock_.drive(nullptr);
}

void Rig::run(std::function<void()> body) {
  // Set before the launch, because the CPU thread reaches the body through g_body; it must stay
  // unchanged while that body runs.
  g_body = std::move(body);
  machine_.launch(run_body);
  machine_.wait_until_idle();
}

bool Rig::finished() const { return machine_.program_finished(); }

void Rig::idle() { machine_.wait_until_idle(); }

void Rig::key(std::uint16_t key_word) { keys({key_word}); }

void Rig::keys(std::initializer_list<std::uint16_t> key_words) {
  // A refused key is offered again after each idle, so this ends only if the program reads its
  // full buffer.
  for (std::uint16_t word : key_words) {
    while (!machine_.keyboard().push(word)) machine_.wait_until_idle();
  }
  machine_.wait_until_idle();
}

void Rig::type(std::string_view text) {
  for (char ch : text) {
    // The cast keeps characters from 0x80 up from turning negative where char is signed.
    while (!machine_.keyboard().push(pc::key::for_char(static_cast<std::uint8_t>(ch)))) {
      machine_.wait_until_idle();
    }
  }
  machine_.wait_until_idle();
}

// Screen position (1, 1) is video cell (0, 0); the other readers of cells come through here.
pc::Cell Rig::cell(int column, int row) const { return screen().cell(column - 1, row - 1); }

std::uint8_t Rig::attr(int column, int row) const { return cell(column, row).attr; }

std::string Rig::text(int left, int right, int row) const {
  std::string s;
  // Both ends are included; left beyond right gives an empty string.
  for (int column = left; column <= right; ++column)
    s.push_back(static_cast<char>(cell(column, row).ch));
  return s;
}

std::string Rig::row_text(int row) const { return text(1, pc::VideoMemory::kColumns, row); }

std::string Rig::screen_text() const {
  std::string s;
  for (int row = 1; row <= pc::VideoMemory::kRows; ++row) s += row_text(row) + '\n';
  return s;
}

// Cursor and bell count come with the display's snapshot; no display runs
// here, so taking the changes disturbs nothing.
pc::VideoMemory::Snapshot Rig::snapshot() const {
  pc::VideoMemory::Snapshot snapshot;
  screen().take_changes(snapshot);
  return snapshot;
}

std::pair<int, int> Rig::cursor() const {
  const pc::VideoMemory::Snapshot taken = snapshot();
  return {taken.cursor_column + 1, taken.cursor_row + 1};
}

std::uint64_t Rig::bells() const { return snapshot().bells; }

void Rig::fill_pattern() {
  for (int row = 1; row <= pc::VideoMemory::kRows; ++row) {
    for (int column = 1; column <= pc::VideoMemory::kColumns; ++column) {
      video().set_cell(column - 1, row - 1, pattern(column, row));
    }
  }
}

pc::Cell Rig::pattern(int column, int row) {
  // The character stays within '!' to 'z', so no cell is blank: column 1, row 1 gives '!' + 10 =
  // '+' with attribute 6.
  return {static_cast<std::uint8_t>('!' + (column * 7 + row * 3) % 90),
          static_cast<std::uint8_t>((column + row * 5) % 256)};
}

void Rig::record_io() {
  trace_.clear();
  machine_.set_io_trace(&trace_);
}

std::vector<std::string> Rig::recorded_io() {
  // Idle first, so the last accesses are in and nothing appends while trace_ is read; the trace
  // itself stays for io_trace().
  machine_.wait_until_idle();
  machine_.set_io_trace(nullptr);
  std::vector<std::string> text;
  for (const pc::IoAccess& access : trace_) text.push_back(describe(access));
  return text;
}

TestLine& Rig::line(std::uint16_t base_port) {
  auto found = test_lines_.find(base_port);
  // Lines wired through RigOptions::lines are not in this map, so asking for their ports throws
  // too.
  if (found == test_lines_.end()) throw std::logic_error("Rig::line: no test line at that port");
  return *found->second;
}

}  // namespace support
