// Draws video memory on the ncurses screen: only the cells that differ from
// what the terminal already shows, in runs, rows that scrolled moved rather
// than drawn again, one refresh per draw, the cursor at its place and one
// bell for any bells rung since the last draw. A terminal smaller than
// 80 x 25 gets a notice to enlarge it instead.
#pragma once
#include <curses.h>

#include <array>
#include <cstdint>

#include "pc/video_memory.h"
#include "peripherals/display/colors.h"

namespace peripherals {

class Renderer {
 public:
  // After the terminal is taken: reads its colours and the locale.
  explicit Renderer(bool blink);

  void draw(const pc::VideoMemory::Snapshot& snapshot);
  // The terminal changed size (or was disturbed): the next draw repaints all.
  void repaint();

 private:
  // A character the locale can show, or the terminal's line-drawing one
  // (with A_ALTCHARSET where the terminal has the alternate set).
  struct Glyph {
    wchar_t ch = 0;
    attr_t attributes = 0;
  };

  // The ncurses attributes and colour pair of a cell attribute, worked out
  // once per attribute: a flood redraws whole screens of the same few.
  struct Look {
    bool known = false;
    attr_t attributes = 0;
    short pair = 0;
  };

  Glyph glyph_for(std::uint8_t code) const;
  short pair_for(const TerminalStyle& style);
  // In the mode last drawn (bright_backgrounds_).
  const Look& look_for(std::uint8_t attr);
  // Cells first to last (one past) of a row, as one run of characters.
  void draw_run(int row, int first, int last, const pc::Cell* cells);
  // When the changed rows are the shown ones moved up (the console scrolled),
  // moves them up on the screen too and returns the rows that came in at
  // the bottom, which hold nothing known yet; 0 when it did not.
  std::uint32_t scroll_like(const pc::VideoMemory::Snapshot& snapshot);
  void draw_notice();

  bool blink_;
  int colors_;
  std::array<Glyph, 256> glyphs_{};
  // By bit 7's meaning: blink, or a bright background.
  std::array<std::array<Look, 256>, 2> looks_{};
  bool bright_backgrounds_ = false;
  // Colour pair of each foreground and background (0-15), 0 until needed.
  std::array<short, 256> pairs_{};
  short next_pair_ = 1;
  // setcchar's result for a cell in a mode, by a hash of both: a frame
  // draws the same few characters and attributes again and again, and a
  // Look or a Glyph, once worked out, stays as it is.
  struct CachedCell {
    std::uint32_t key = UINT32_MAX;  // mode << 16 | attr << 8 | ch; none yet
    cchar_t cell{};
  };
  static constexpr int kCachedCellBits = 9;
  const cchar_t& cell_for(pc::Cell cell);
  std::array<CachedCell, 1u << kCachedCellBits> cell_cache_{};
  std::array<pc::Cell, pc::VideoMemory::kCells> shown_{};
  bool repaint_ = true;
  bool notice_shown_ = false;
  std::uint64_t bells_rung_ = 0;
};

}  // namespace peripherals
