// Video memory onto the ncurses screen.
#include "peripherals/display/renderer.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cwchar>
#include <functional>
#include <string>
#include <string_view>

#include "peripherals/display/cp437.h"

namespace peripherals {
namespace {

constexpr int kColumns = pc::VideoMemory::kColumns;
constexpr int kRows = pc::VideoMemory::kRows;

std::size_t row_hash(const pc::Cell* row) {
  static_assert(sizeof(pc::Cell) == 2);
  return std::hash<std::string_view>{}(
      std::string_view(reinterpret_cast<const char*>(row), kColumns * sizeof(pc::Cell)));
}

bool locale_can_show(char32_t ch) {
  char bytes[MB_LEN_MAX];
  std::mbstate_t state{};
  return std::wcrtomb(bytes, static_cast<wchar_t>(ch), &state) != static_cast<std::size_t>(-1) &&
         wcwidth(static_cast<wchar_t>(ch)) == 1;
}

}  // namespace

Renderer::Renderer(bool blink) : blink_(blink), colors_(0) {
  if (has_colors() && start_color() == OK) {
    colors_ = COLORS;
    // Pair 0 is light grey on black, set explicitly rather than left to the
    // terminal's own colours: so the 64 combinations of an 8-colour terminal
    // fit its 64 pairs, and whatever is outside the 80 x 25 screen is black.
    assume_default_colors(terminal_color(7), terminal_color(0));
  }
  for (int code = 0; code < 256; ++code) glyphs_[code] = glyph_for(static_cast<std::uint8_t>(code));
}

Renderer::Glyph Renderer::glyph_for(std::uint8_t code) const {
  const char32_t unicode = cp437::to_unicode(code);
  if (locale_can_show(unicode)) return {static_cast<wchar_t>(unicode), 0};
  if (const char letter = cp437::line_drawing(code)) {
    const chtype line = NCURSES_ACS(letter);
    return {static_cast<wchar_t>(line & A_CHARTEXT), line & A_ATTRIBUTES};
  }
  return {static_cast<wchar_t>(cp437::ascii(code)), 0};
}

short Renderer::pair_for(const TerminalStyle& style) {
  if (style.foreground == terminal_color(7) && style.background == terminal_color(0)) return 0;
  short& pair = pairs_[style.background * 16 + style.foreground];
  if (pair == 0 && next_pair_ < COLOR_PAIRS &&
      init_pair(next_pair_, style.foreground, style.background) == OK) {
    pair = next_pair_++;
  }
  return pair;  // 0 once the pairs run out
}

const Renderer::Look& Renderer::look_for(std::uint8_t attr) {
  Look& look = looks_[bright_backgrounds_][attr];
  if (look.known) return look;
  const TerminalStyle style = style_for(attr, colors_, blink_, bright_backgrounds_);
  look.attributes =
      (style.bold ? A_BOLD : 0) | (style.reverse ? A_REVERSE : 0) | (style.blink ? A_BLINK : 0);
  look.pair = colors_ >= 8 ? pair_for(style) : 0;
  look.known = true;
  return look;
}

const cchar_t& Renderer::cell_for(pc::Cell cell) {
  const std::uint32_t key = std::uint32_t{bright_backgrounds_} << 16 |
                            std::uint32_t{cell.attr} << 8 | std::uint32_t{cell.ch};
  CachedCell& slot = cell_cache_[(key * 2654435761u) >> (32 - kCachedCellBits)];
  if (slot.key != key) {
    const Look& look = look_for(cell.attr);
    const Glyph& glyph = glyphs_[cell.ch];
    const wchar_t text[2] = {glyph.ch, L'\0'};
    setcchar(&slot.cell, text, look.attributes | glyph.attributes, look.pair, nullptr);
    slot.key = key;
  }
  return slot.cell;
}

void Renderer::draw_run(int row, int first, int last, const pc::Cell* cells) {
  cchar_t run[kColumns];
  for (int column = first; column < last; ++column) run[column - first] = cell_for(cells[column]);
  // Stored as they are: no wrapping, no cursor movement, the same cells as
  // one character at a time would give.
  mvadd_wchnstr(row, first, run, last - first);
}

std::uint32_t Renderer::scroll_like(const pc::VideoMemory::Snapshot& snapshot) {
  // A scroll changes one block of rows; rows outside the changed ones are
  // never moved.
  if (snapshot.dirty_rows == 0) return 0;
  const int top = std::countr_zero(snapshot.dirty_rows);
  const int bottom = 31 - std::countl_zero(snapshot.dirty_rows);
  const std::uint32_t to_bottom = (1u << (bottom + 1)) - 1;
  if (bottom - top < 1 || snapshot.dirty_rows != (to_bottom & ~((1u << top) - 1))) return 0;
  auto now = [&](int row) { return &snapshot.cells[row * kColumns]; };
  auto shown = [&](int row) { return &shown_[row * kColumns]; };
  // The distance that brings the most shown rows into place, by a hash of
  // each row: the choice only saves work, the cells are compared after it.
  std::array<std::size_t, kRows> now_hash{};
  std::array<std::size_t, kRows> shown_hash{};
  for (int row = top; row <= bottom; ++row) {
    now_hash[row] = row_hash(now(row));
    shown_hash[row] = row_hash(shown(row));
  }
  auto in_place = [&](int by) {
    int rows = 0;
    for (int row = top; row + by <= bottom; ++row) rows += now_hash[row] == shown_hash[row + by];
    return rows;
  };
  int by = 0;
  int best = in_place(0);
  for (int distance = 1; distance <= bottom - top; ++distance) {
    if (const int rows = in_place(distance); rows > best) {
      best = rows;
      by = distance;
    }
  }
  if (by == 0) return 0;
  wsetscrreg(stdscr, top, bottom);
  scrollok(stdscr, TRUE);
  wscrl(stdscr, by);
  scrollok(stdscr, FALSE);
  wsetscrreg(stdscr, 0, LINES - 1);
  std::copy(shown(top + by), shown(bottom + 1), shown(top));
  return to_bottom & ~((1u << (bottom + 1 - by)) - 1);
}

void Renderer::draw_notice() {
  erase();
  curs_set(0);
  char size[64];
  std::snprintf(size, sizeof size, "(it is %d x %d now)", COLS, LINES);
  const std::string lines[] = {"Please make the terminal at least 80 x 25", size};
  const int top = LINES > 2 ? (LINES - 2) / 2 : 0;
  for (int i = 0; i < 2; ++i) {
    const int length = static_cast<int>(lines[i].size());
    const int left = COLS > length ? (COLS - length) / 2 : 0;
    mvaddnstr(top + i, left, lines[i].c_str(), COLS - left);
  }
}

void Renderer::repaint() { repaint_ = true; }

void Renderer::draw(const pc::VideoMemory::Snapshot& snapshot) {
  if (COLS < kColumns || LINES < kRows) {
    if (!notice_shown_ || repaint_) draw_notice();
    notice_shown_ = true;
    repaint_ = false;
  } else {
    // What bit 7 means changed: every cell that has it looks different.
    const bool all =
        repaint_ || notice_shown_ || snapshot.bright_backgrounds != bright_backgrounds_;
    bright_backgrounds_ = snapshot.bright_backgrounds;
    if (all) {
      erase();
      curs_set(1);
    }
    const std::uint32_t blank_rows = all ? 0 : scroll_like(snapshot);
    for (int row = 0; row < kRows; ++row) {
      if (!all && !(snapshot.dirty_rows & (1u << row))) continue;
      const bool unknown = all || (blank_rows & (1u << row));
      const pc::Cell* now = &snapshot.cells[row * kColumns];
      pc::Cell* shown = &shown_[row * kColumns];
      // Runs of cells that differ from what is shown, each drawn at once.
      for (int column = 0; column < kColumns;) {
        while (column < kColumns && !unknown && now[column] == shown[column]) ++column;
        int end = column;
        while (end < kColumns && (unknown || now[end] != shown[end])) ++end;
        if (end == column) break;
        draw_run(row, column, end, now);
        std::copy(now + column, now + end, shown + column);
        column = end;
      }
    }
    move(snapshot.cursor_row, snapshot.cursor_column);
    notice_shown_ = false;
    repaint_ = false;
  }
  wnoutrefresh(stdscr);
  doupdate();
  // However many bells rang since the last draw, the terminal rings once: a
  // host that sends nothing but BEL costs one bell a frame, like any text.
  if (bells_rung_ != snapshot.bells) {
    bells_rung_ = snapshot.bells;
    beep();
  }
}

}  // namespace peripherals
