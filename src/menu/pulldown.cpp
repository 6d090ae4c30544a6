// MENU: the pull-down menu engine. Draws a box of items, moves a highlight
// over them with the keyboard and reports Enter, Escape, Left or Right.
#include "menu/pulldown.h"

#include <cstring>

#include "dos/bios.h"
#include "dos/conio.h"

namespace program {

// Shows one menu box and runs it until a key closes it. Each key goes from getkey through key_char
// and extended_char to dispatch, which either moves curr_item or sets a result; after a move the
// loop repaints the old item plain and the new one highlighted. The box stays on screen at return,
// so the caller saves what lies under it beforehand and restores it afterwards.
std::int16_t curr_item;
std::int16_t old_item;
std::uint8_t key_char;
std::uint8_t extended_char;
// Nonzero makes the next pulldown call reuse the box and highlight already on screen; that call
// clears it.
std::uint8_t dont_redraw = 0;
// While nonzero, pulldown draws the highlight and returns without waiting for a key.
std::uint8_t stats_in_progress = 0;

namespace {

constexpr int kBoxWidth = 78;
constexpr std::uint8_t kHorizontal = 0xC4;
constexpr std::uint8_t kVertical = 0xB3;

constexpr std::uint8_t kSpace = ' ';
constexpr std::uint8_t kScanOldBackTab = 9;

constexpr std::int16_t kEscaped = 0;
constexpr std::int16_t kRightArrow = -1;
constexpr std::int16_t kLeftArrow = -2;

struct BoxLine {
  char text[kBoxWidth + 1];
};

constexpr BoxLine box_line(std::uint8_t first, std::uint8_t fill, std::uint8_t last) {
  BoxLine line{};
  line.text[0] = static_cast<char>(first);
  for (int i = 1; i < kBoxWidth - 1; ++i) line.text[i] = static_cast<char>(fill);
  line.text[kBoxWidth - 1] = static_cast<char>(last);
  return line;
}

// The top line joins the menu bar's lower border, hence T-junctions.
constexpr BoxLine tline = box_line(0xC2, kHorizontal, 0xC2);
constexpr BoxLine mline = box_line(kVertical, ' ', kVertical);
constexpr BoxLine bline = box_line(0xC0, kHorizontal, 0xD9);

const char menu_chars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// Ten leading spaces mark a blank item; a shorter text never counts as one.
bool is_blank(const char* item) { return std::strncmp(item, "          ", 10) == 0; }

// The first capital is the hot letter, so " Auto Dial" answers to A, not D. The '\0' for an item
// without capitals matches no key, as zero key codes are not searched for.
char hot_letter(const char* item) {
  const char* p = std::strpbrk(item, menu_chars);
  return p ? *p : '\0';
}

// Prints the first len cells of the line and then its last one as the right edge, len + 1 cells in
// all. Beyond a len of 77 the edge would appear twice.
void draw_line(int x, int y, int len, const BoxLine& line) {
  pc::gotoxy(x, y);
  pc::cprintf("%*.*s", len, len, line.text);
  pc::cprintf("%c", line.text[kBoxWidth - 1]);
}

void print_item(int sx, int y, int index, const char* const* items) {
  pc::gotoxy(sx, y + index + 1);
  pc::cprintf("%s", items[index]);
}

// Steps curr_item down (or up) with wrapping, passing over blank items. A list
// of nothing but blank items keeps the highlight where it was.
void move(bool down, std::int16_t count, const char* const* items) {
  std::int16_t item = curr_item;
  for (int step = 0; step < count; ++step) {
    if (down) {
      item = item == count - 1 ? 0 : item + 1;
    } else {
      item = item == 0 ? count - 1 : item - 1;
    }
    if (!is_blank(items[item])) {
      curr_item = item;
      return;
    }
  }
}

// Walks from the item after the current one round to the current one itself.
bool find_hot_letter(std::int16_t count, const char* const* items) {
  if (key_char >= 'a' && key_char <= 'z') key_char = key_char - 'a' + 'A';
  std::int16_t item = curr_item;
  for (int step = 0; step < count; ++step) {
    item = item == count - 1 ? 0 : item + 1;
    if (hot_letter(items[item]) == static_cast<char>(key_char)) {
      curr_item = item;
      return true;
    }
  }
  return false;
}

// kNone waits for another key, kMoved repaints the highlight, and kReturn alone means that result
// has been set.
enum class Action { kNone, kMoved, kReturn };

Action dispatch(std::int16_t count, const char* const* items, std::int16_t& result) {
  if (key_char != 0) {
    switch (key_char) {
      case pc::code::kEscape: result = kEscaped; return Action::kReturn;
      // Adding 1 keeps the first item apart from kEscaped, which is 0.
      case pc::code::kCarriageReturn: result = curr_item + 1; return Action::kReturn;
      case kSpace:
      case pc::code::kTab: move(true, count, items); return Action::kMoved;
      default:
        // The few punctuation codes between 'Z' and 'a' pass this test too, but match no capital
        // and end as kNone.
        if (key_char >= 'A' && key_char <= 'z') {
          return find_hot_letter(count, items) ? Action::kMoved : Action::kNone;
        }
        return Action::kNone;
    }
  }
  switch (extended_char) {
    case pc::scan::kHome: curr_item = 0; return Action::kMoved;
    case pc::scan::kUp:
    case kScanOldBackTab:
    case pc::scan::kTab:  // Shift+Tab
      move(false, count, items);
      return Action::kMoved;
    case pc::scan::kLeft: result = kLeftArrow; return Action::kReturn;
    case pc::scan::kRight: result = kRightArrow; return Action::kReturn;
    case pc::scan::kEnd: curr_item = count - 1; return Action::kMoved;
    case pc::scan::kDown: move(true, count, items); return Action::kMoved;
    default: return Action::kNone;
  }
}

}  // namespace

std::int16_t pulldown(std::int16_t x, std::int16_t y, std::int16_t fg, std::int16_t bg,
                      std::int16_t count, std::int16_t start, const char* const* items) {
  if (count < 1) return kEscaped;  // nothing to choose from
  // The first item sets the width for all, so items should be equally long. For 11 characters len
  // is 16: an edge, two spaces, the text and two spaces, with the right edge added by draw_line.
  const int len = static_cast<int>(std::strlen(items[0])) + 5;
  const int sx = x + 3;
  // Indices outside the list would read past the caller's array.
  const auto clamp = [count](std::int16_t i) -> std::int16_t {
    return i < 0 ? 0 : i > count - 1 ? count - 1 : i;
  };

  if (dont_redraw) {
    dont_redraw = 0;
    curr_item = clamp(curr_item);
    old_item = clamp(old_item);
  } else {
    start = clamp(start);
    pc::textcolor(fg);
    pc::textbackground(bg);
    draw_line(x, y, len, tline);
    for (int i = 1; i <= count; ++i) draw_line(x, y + i, len, mline);
    draw_line(x, y + count + 1, len, bline);
    for (int i = 0; i < count; ++i) print_item(sx, y, i, items);
    // Both start equal, so the first move takes the highlight off this item.
    old_item = curr_item = start;
  }

  for (;;) {
    // The highlight is the normal colours swapped.
    pc::textcolor(bg);
    pc::textbackground(fg);
    print_item(sx, y, curr_item, items);
    if (stats_in_progress) return start + 1;

    std::int16_t result = 0;
    Action action = Action::kNone;
    while (action == Action::kNone) {
      // Peeking leaves the key in the buffer for getkey to take.
      while (!pc::bioskey(pc::bios::kPeekKey)) {
      }
      getkey();
      action = dispatch(count, items, result);
    }
    if (action == Action::kReturn) return result;

    pc::textcolor(fg);
    pc::textbackground(bg);
    print_item(sx, y, old_item, items);
    // If the highlight did not move, the same item was just painted plain and is highlighted again
    // at the top of the loop.
    old_item = curr_item;
  }
}

// Splits the BIOS word into character and scan code: Enter, 0x1C0D, gives 0x0D and 0x1C; Home,
// 0x4700, gives 0 and 0x47. A zero character is what sends dispatch to the scan code.
void getkey() {
  const int word = pc::bioskey(pc::bios::kReadKey);
  key_char = static_cast<std::uint8_t>(word & 0xFF);
  extended_char = static_cast<std::uint8_t>((word & 0xFF00) >> 8);
}

}  // namespace program
