// The renderer's output decoded by a terminal emulator (libvterm) and compared
// with video memory: glyphs, colours in the PC's order, the cursor, the bell,
// what is sent for a small change, and terminals of other sizes and kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "peripherals/display/cp437.h"
#include "peripherals/display/renderer.h"
#include "peripherals/display/terminal.h"
#include "peripherals/e2e/display_terminal_peer.h"
#include "support/environment.h"

namespace peripherals {
namespace {

using Snapshot = pc::VideoMemory::Snapshot;
constexpr int kColumns = pc::VideoMemory::kColumns;
constexpr int kRows = pc::VideoMemory::kRows;
constexpr std::uint32_t kAllRows = (1u << kRows) - 1;

// The PC's colour bits (blue 1, green 2, red 4) against what the emulator
// shows: a channel is lit when its bit is set, whatever the brightness.
std::string hue_mismatch(const testing::TerminalPeer& peer, VTermColor color, int pc_color) {
  const VTermColor rgb = peer.rgb(color);
  const bool lit[3] = {rgb.rgb.red > 160, rgb.rgb.green > 160, rgb.rgb.blue > 160};
  const bool want[3] = {(pc_color & 4) != 0, (pc_color & 2) != 0, (pc_color & 1) != 0};
  if (lit[0] == want[0] && lit[1] == want[1] && lit[2] == want[2]) return "";
  std::ostringstream out;
  out << "pc colour " << pc_color << " shows as rgb(" << int(rgb.rgb.red) << ","
      << int(rgb.rgb.green) << "," << int(rgb.rgb.blue) << ")";
  return out.str();
}

bool bright_on_emulator(const testing::PeerCell& cell, bool bold_for_bright) {
  if (bold_for_bright) return cell.bold;
  return VTERM_COLOR_IS_INDEXED(&cell.fg) && cell.fg.indexed.idx >= 8;
}

// Every cell of the 80 x 25 area against video memory; reports the first few
// that differ.
void expect_screen(const testing::TerminalPeer& peer, const Snapshot& snapshot,
                   bool bold_for_bright = false) {
  int faults = 0;
  for (int row = 0; row < kRows && faults < 5; ++row) {
    for (int column = 0; column < kColumns && faults < 5; ++column) {
      const pc::Cell want = snapshot.cells[row * kColumns + column];
      const testing::PeerCell got = peer.cell(column, row);
      std::string fault;
      const char32_t glyph = cp437::to_unicode(want.ch);
      if (got.ch != glyph) {
        fault = "glyph U+" + std::to_string(got.ch) + " for code " + std::to_string(want.ch);
      } else if (auto bg = hue_mismatch(peer, got.bg, (want.attr >> 4) & 7); !bg.empty()) {
        fault = "background: " + bg;
      } else if (glyph != U' ') {  // a blank has no foreground to see
        if (auto fg = hue_mismatch(peer, got.fg, want.attr & 7); !fg.empty()) {
          fault = "foreground: " + fg;
        } else if (bright_on_emulator(got, bold_for_bright) != ((want.attr & 8) != 0)) {
          fault = "brightness";
        }
      }
      if (!fault.empty()) {
        ++faults;
        ADD_FAILURE() << "cell (" << column << ", " << row << "), attribute " << int(want.attr)
                      << ": " << fault;
      }
    }
  }
}

// Every code and every colour combination somewhere on the screen.
Snapshot every_code_and_colour() {
  Snapshot snapshot;
  for (int i = 0; i < pc::VideoMemory::kCells; ++i) {
    snapshot.cells[i] = {static_cast<std::uint8_t>(i),
                         static_cast<std::uint8_t>((i * 3 + i / 256) & 0x7F)};
  }
  snapshot.cursor_column = 17;
  snapshot.cursor_row = 9;
  snapshot.dirty_rows = kAllRows;
  return snapshot;
}

class RendererOnEmulator : public ::testing::Test {
 protected:
  void open(const char* locale, const char* term, int columns = kColumns, int rows = kRows) {
    environment_.set("LC_ALL", locale);
    environment_.unset("LINES");
    environment_.unset("COLUMNS");
    peer = std::make_unique<testing::TerminalPeer>(columns, rows);
    terminal = std::make_unique<Terminal>(Terminal::Options{peer->slave(), peer->slave(), term});
    renderer = std::make_unique<Renderer>(blink);
  }
  bool blink = false;  // the renderer shows bit 7 as blinking

  // Draws and returns how many bytes went to the terminal.
  std::size_t draw(const Snapshot& snapshot) {
    const std::size_t before = peer->bytes_seen();
    renderer->draw(snapshot);
    peer->sync();
    return peer->bytes_seen() - before;
  }

  void TearDown() override {
    renderer.reset();
    terminal.reset();
    peer.reset();
  }

  support::ScopedEnvironment environment_;  // put back after everything else has gone
  std::unique_ptr<testing::TerminalPeer> peer;
  std::unique_ptr<Terminal> terminal;
  std::unique_ptr<Renderer> renderer;
};

TEST_F(RendererOnEmulator, ShowsEveryGlyphAndColourOfVideoMemory) {
  open("C.UTF-8", "xterm-256color");
  const Snapshot snapshot = every_code_and_colour();
  draw(snapshot);
  expect_screen(*peer, snapshot);
  EXPECT_EQ(peer->cursor().col, 17);
  EXPECT_EQ(peer->cursor().row, 9);
}

TEST_F(RendererOnEmulator, EightColourTerminalShowsBrightAsBold) {
  open("C.UTF-8", "xterm");
  const Snapshot snapshot = every_code_and_colour();
  draw(snapshot);
  expect_screen(*peer, snapshot, /*bold_for_bright=*/true);
}

TEST_F(RendererOnEmulator, WithoutUnicodeBoxesUseLineDrawingAndLettersAscii) {
  open("C", "xterm-256color");
  Snapshot snapshot;
  const std::uint8_t codes[] = {0xDA, 0xC4, 0xBF, 0xB3, 0xC9, 0xCD, 0x82, 0x01, 'A'};
  for (int i = 0; i < 9; ++i) snapshot.cells[i] = {codes[i], 0x1F};
  draw(snapshot);
  const std::string expected = "┌─┐│┌─eoA";
  EXPECT_EQ(peer->row_text(0).substr(0, expected.size()), expected);
  EXPECT_EQ(hue_mismatch(*peer, peer->cell(0, 0).bg, 1), "");
}

TEST_F(RendererOnEmulator, SendsOnlyWhatChanged) {
  open("C.UTF-8", "xterm-256color");
  Snapshot snapshot = every_code_and_colour();
  const std::size_t full = draw(snapshot);

  snapshot.cells[5 * kColumns + 40] = {'Z', 0x4E};
  snapshot.dirty_rows = 1u << 5;
  const std::size_t one_cell = draw(snapshot);
  EXPECT_EQ(peer->cell(40, 5).ch, U'Z');
  EXPECT_LT(one_cell, 100u) << "of " << full << " for the whole screen";

  snapshot.dirty_rows = kAllRows;  // marked, but nothing differs
  EXPECT_LT(draw(snapshot), 10u);
  expect_screen(*peer, snapshot);
}

// A console that scrolled: the block of rows moved up and new text at its
// bottom, which may be the text that was there before (a host repeating a
// line); now and then a moved row written to as well.
TEST_F(RendererOnEmulator, ScrolledRowsShowVideoMemoryAndAreNotSentAgain) {
  struct Case {
    int top, bottom, by;
    bool same_text_again;
    bool moved_row_written;
  };
  const Case cases[] = {{0, 21, 1, false, false},
                        {0, 21, 1, true, false},
                        {0, 21, 2, false, true},
                        {3, 10, 1, true, true},
                        {0, 24, 5, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "rows " << c.top << "-" << c.bottom << " by " << c.by
                                      << (c.same_text_again ? ", the same text again" : ""));
    open("C.UTF-8", "xterm-256color");
    Snapshot snapshot = every_code_and_colour();
    const Snapshot before = snapshot;
    const std::size_t full = draw(snapshot);

    auto row = [&](int r) { return snapshot.cells.begin() + r * kColumns; };
    std::copy(row(c.top + c.by), row(c.bottom + 1), row(c.top));
    for (int r = c.bottom + 1 - c.by; r <= c.bottom; ++r) {
      for (int column = 0; column < kColumns; ++column) {
        const int index = r * kColumns + column;
        snapshot.cells[index] =
            c.same_text_again ? before.cells[index]
                              : pc::Cell{static_cast<std::uint8_t>('a' + (r + column) % 26), 0x1E};
      }
    }
    if (c.moved_row_written) *(row(c.top) + 7) = {'#', 0x4F};
    snapshot.dirty_rows = ((1u << (c.bottom + 1)) - 1) & ~((1u << c.top) - 1);
    const std::size_t scrolled = draw(snapshot);
    expect_screen(*peer, snapshot);
    EXPECT_LT(scrolled, full / 2);
    TearDown();
  }
}

// The bells rung since the last draw ring once, however many they were: a
// host's flood of BEL costs a bell a frame.
TEST_F(RendererOnEmulator, RingsTheBellOnceADrawForTheBellsRungSinceTheLast) {
  open("C.UTF-8", "xterm-256color");
  Snapshot snapshot;
  snapshot.bells = 100'000;
  draw(snapshot);
  EXPECT_EQ(peer->bells(), 1);
  draw(snapshot);
  EXPECT_EQ(peer->bells(), 1);
  snapshot.bells = 100'001;
  draw(snapshot);
  EXPECT_EQ(peer->bells(), 2);
}

// Bit 7 blinks, or with iCE colours is the background's bright half; the
// mode alone changing redraws the cells.
TEST_F(RendererOnEmulator, BitSevenBlinksOrIsABrightBackground) {
  blink = true;
  open("C.UTF-8", "xterm-256color");
  Snapshot snapshot;
  snapshot.cells[0] = {'I', 0xC7};  // light grey on red, bit 7
  snapshot.cells[1] = {'n', 0x47};
  snapshot.dirty_rows = kAllRows;
  auto background = [&](int column) {
    const VTermColor bg = peer->cell(column, 0).bg;
    return VTERM_COLOR_IS_INDEXED(&bg) ? int(bg.indexed.idx) : -1;
  };
  draw(snapshot);
  EXPECT_TRUE(peer->cell(0, 0).blink);
  EXPECT_FALSE(peer->cell(1, 0).blink);
  EXPECT_EQ(background(0), 1);

  snapshot.bright_backgrounds = true;
  snapshot.dirty_rows = 0;
  draw(snapshot);
  EXPECT_FALSE(peer->cell(0, 0).blink);
  EXPECT_EQ(background(0), 9);  // bright red
  EXPECT_EQ(background(1), 1);

  snapshot.bright_backgrounds = false;
  draw(snapshot);
  EXPECT_TRUE(peer->cell(0, 0).blink);
  EXPECT_EQ(background(0), 1);
}

TEST_F(RendererOnEmulator, LargerTerminalHasTheScreenAtTheTopLeft) {
  open("C.UTF-8", "xterm-256color", 100, 30);
  const Snapshot snapshot = every_code_and_colour();
  draw(snapshot);
  expect_screen(*peer, snapshot);
  for (int row = 0; row < 30; ++row) {
    for (int column = row < kRows ? kColumns : 0; column < 100; ++column) {
      ASSERT_EQ(peer->cell(column, row).ch, U' ') << "cell (" << column << ", " << row << ")";
    }
  }
}

TEST_F(RendererOnEmulator, SmallTerminalShowsANoticeUntilItIsLargeEnough) {
  open("C.UTF-8", "xterm-256color");
  Snapshot snapshot = every_code_and_colour();
  draw(snapshot);

  peer->resize(70, 20);
  terminal->update_size();
  renderer->repaint();
  snapshot.dirty_rows = 0;
  draw(snapshot);
  const std::string text = peer->screen_text();
  EXPECT_NE(text.find("80 x 25"), std::string::npos) << text;
  EXPECT_NE(text.find("70 x 20"), std::string::npos) << text;
  EXPECT_FALSE(peer->cursor_visible());

  snapshot.cells[0] = {'!', 0x07};  // changed while the notice was up
  snapshot.dirty_rows = 1;
  draw(snapshot);
  EXPECT_NE(peer->screen_text().find("80 x 25"), std::string::npos);

  peer->resize(80, 25);
  terminal->update_size();
  renderer->repaint();
  snapshot.dirty_rows = 0;
  draw(snapshot);
  expect_screen(*peer, snapshot);
  EXPECT_TRUE(peer->cursor_visible());
}

}  // namespace
}  // namespace peripherals
