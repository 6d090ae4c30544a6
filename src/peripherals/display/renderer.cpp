// Video memory onto the ncurses screen.
#include "peripherals/display/renderer.h"

#include <climits>
#include <cstdio>
#include <cwchar>
#include <string>

#include "peripherals/display/cp437.h"

namespace peripherals {
namespace {

constexpr int kColumns = pc::VideoMemory::kColumns;
constexpr int kRows = pc::VideoMemory::kRows;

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
  if (const char letter = cp437::line_drawing(code)) return {0, NCURSES_ACS(letter)};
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
  Look& look = looks_[attr];
  if (look.known) return look;
  const TerminalStyle style = style_for(attr, colors_, blink_);
  look.attributes =
      (style.bold ? A_BOLD : 0) | (style.reverse ? A_REVERSE : 0) | (style.blink ? A_BLINK : 0);
  look.pair = colors_ >= 8 ? pair_for(style) : 0;
  look.known = true;
  return look;
}

void Renderer::draw_cell(int column, int row, pc::Cell cell) {
  const Look& look = look_for(cell.attr);
  const attr_t attributes = look.attributes;
  const short pair = look.pair;
  const Glyph& glyph = glyphs_[cell.ch];
  if (glyph.wide != 0) {
    const wchar_t text[2] = {glyph.wide, L'\0'};
    cchar_t styled;
    setcchar(&styled, text, attributes, pair, nullptr);
    mvadd_wch(row, column, &styled);
  } else {
    mvaddch(row, column, glyph.narrow | attributes | COLOR_PAIR(pair));
  }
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
    const bool all = repaint_ || notice_shown_;
    if (all) {
      erase();
      curs_set(1);
    }
    for (int row = 0; row < kRows; ++row) {
      if (!all && !(snapshot.dirty_rows & (1u << row))) continue;
      for (int column = 0; column < kColumns; ++column) {
        const int index = row * kColumns + column;
        const pc::Cell cell = snapshot.cells[index];
        if (!all && cell == shown_[index]) continue;
        draw_cell(column, row, cell);
        shown_[index] = cell;
      }
    }
    move(snapshot.cursor_row, snapshot.cursor_column);
    notice_shown_ = false;
    repaint_ = false;
  }
  wnoutrefresh(stdscr);
  doupdate();
  for (; bells_rung_ < snapshot.bells; ++bells_rung_) beep();
}

}  // namespace peripherals
