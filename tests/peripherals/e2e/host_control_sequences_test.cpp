// Host bytes never reach the user's terminal as control sequences: the whole
// program on the virtual PC receives ESC sequences, SO/SI, OSC 52 and C1 codes
// from the host, and its screen, drawn by the renderer into a terminal
// emulator (libvterm), must show exactly the cells of video memory, with the
// cursor where the PC has it, still visible, on the same screen. A sequence
// that slipped through would move, clear, recolour or swallow cells.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "main/main.h"
#include "pc/machine.h"
#include "peripherals/display/cp437.h"
#include "peripherals/display/renderer.h"
#include "peripherals/display/terminal.h"
#include "peripherals/e2e/display_terminal_peer.h"
#include "support/environment.h"
#include "support/rig.h"

namespace peripherals {
namespace {

constexpr int kColumns = pc::VideoMemory::kColumns;
constexpr int kRows = pc::VideoMemory::kRows;

TEST(HostControlSequences, ReachTheTerminalOnlyAsCells) {
  support::ScopedEnvironment environment;
  environment.set("LC_ALL", "C.UTF-8");
  environment.unset("LINES");
  environment.unset("COLUMNS");
  testing::TerminalPeer peer(kColumns, kRows);
  Terminal terminal(Terminal::Options{peer.slave(), peer.slave(), "xterm-256color"});
  Renderer renderer(false);

  support::Rig rig({.test_lines = {pc::Machine::kCom2Base}});
  pc::Machine& machine = rig.machine();
  support::TestLine& line = rig.line(pc::Machine::kCom2Base);
  rig.run(program::main);

  pc::VideoMemory::Snapshot snapshot;
  machine.video().take_changes(snapshot);
  renderer.draw(snapshot);
  peer.sync();
  const bool cursor_visible = peer.cursor_visible();
  const bool alt_screen = peer.alt_screen();

  const std::string hostile =
      "\x1b[2J\x1b[H\x1b[?25l\x1b[?1049l\x1b[31;44m"  // clear, home, hide cursor, leave alt screen,
                                                      // colour
      "\x0e"
      "lqk"
      "\x0f"  // SO: line drawing, then SI
      "\x1b(0"
      "lqk"
      "\x1b(B"                  // the same through G0
      "\x1b]52;c;c2VjcmV0\x07"  // OSC 52: set the clipboard
      "\x1b]0;title\x1b\\"      // OSC 0: window title, ST
      "\x9b"
      "2J"
      "\x9d"
      "0;x"
      "\x9c"
      "\x90"
      "q"
      "\x9c"  // C1 CSI, OSC, ST, DCS
      "\x1b"
      "c"
      "\x1b#8"
      "\x1b[6n"  // reset, fill with E, report the cursor
      "\r\nafter\r\n";
  line.inject(hostile);
  machine.wait_until_idle();
  machine.video().take_changes(snapshot);
  renderer.draw(snapshot);
  peer.sync();
  machine.power_off();

  int faults = 0;
  for (int row = 0; row < kRows; ++row) {
    for (int column = 0; column < kColumns; ++column) {
      const char32_t want = cp437::to_unicode(snapshot.cells[row * kColumns + column].ch);
      const char32_t got = peer.cell(column, row).ch;
      if (got != want && faults++ < 5) {
        ADD_FAILURE() << "cell (" << column << ", " << row << "): U+" << std::hex
                      << static_cast<std::uint32_t>(got) << " for U+"
                      << static_cast<std::uint32_t>(want);
      }
    }
  }
  EXPECT_EQ(faults, 0);
  EXPECT_NE(peer.screen_text().find("after"), std::string::npos) << peer.screen_text();
  EXPECT_EQ(peer.cursor().col, snapshot.cursor_column);
  EXPECT_EQ(peer.cursor().row, snapshot.cursor_row);
  EXPECT_EQ(peer.cursor_visible(), cursor_visible);
  EXPECT_EQ(peer.alt_screen(), alt_screen);
  // The host's report request got no answer from the terminal into the line.
  EXPECT_EQ(line.sent().find("\x1b["), std::string::npos);
}

}  // namespace
}  // namespace peripherals
