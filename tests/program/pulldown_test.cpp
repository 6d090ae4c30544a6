// The pull-down engine driven directly on the virtual PC: geometry, moving
// keys, blank items, hot letters and the results it reports.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "dos/conio.h"
#include "menu/pulldown.h"
#include "pc/keyboard.h"
#include "support/rig.h"

namespace {

using program::curr_item;
using program::pulldown;
using support::Rig;
namespace key = pc::key;

// Screen coordinates count from 1. The box's top left corner sits at column 5, row 4, away from
// the screen's edge, so the cells around it can be checked too.
constexpr int kX = 5, kY = 4, kFg = 7, kBg = 1;
// An attribute byte holds the background in its high half and the foreground in its low half: kBg
// 1 and kFg 7 make 0x17, and the highlight swaps the two to 0x71. Change these together with kFg
// and kBg.
constexpr std::uint8_t kPlain = 0x17, kHighlight = 0x71;

using Items = std::vector<const char*>;

// Items are padded to 11 characters, a width the drawing tests count on as a literal 11. The
// capital after the leading space is the hot letter.
const Items fruit{" Apple     ", " Banana    ", " Cherry    "};
const Items blank_middle{" Apple     ", "           ", " Cherry    "};
const Items blank_ends{"           ", " Banana    ", "           "};
// Indices 0, 2 and 3 share the letter A with Bravo in between, so cycling from 0 must skip 1: 0,
// 2, 3 and back to 0.
const Items shared{" Alpha     ", " Bravo     ", " Able      ", " Ace       "};
const Items one{" Only      "};
const Items all_blank{"           ", "           "};
// The b of "baud" is lower case in the item, so typing b, which is made a capital, must not find
// it.
const Items unlettered{" 1200 baud ", " 2400 baud "};

struct Outcome {
  std::int16_t result = 99;
  bool finished = false;
};

// Opens the list at (kX, kY) and feeds it the keys one by one.
Outcome run_pulldown(Rig& cpu, const Items& items, int start,
                     const std::vector<std::uint16_t>& keys) {
  // The lambda below captures nothing, so its arguments and result travel through statics. These
  // also outlive the moment when run comes back with pulldown still waiting for a key.
  static std::int16_t result;
  // 0 is also what Escape returns, so a caller has to check finished before it relies on result.
  result = 0;  // afresh in every run
  static const Items* list;
  static int first;
  list = &items;
  first = start;
  cpu.run([] {
    result = pulldown(kX, kY, kFg, kBg, static_cast<std::int16_t>(list->size()),
                      static_cast<std::int16_t>(first), list->data());
  });
  for (auto word : keys) cpu.key(word);
  return {result, cpu.finished()};
}

// Exactly one item is shown highlighted: the one at index.
void expect_highlight(Rig& cpu, const Items& items, int index) {
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    const int length = static_cast<int>(std::strlen(items[i]));
    // Both ends of the range are included. The border takes column kX and two blanks follow, so an
    // item of 11 characters covers columns 8 to 18.
    EXPECT_EQ(cpu.text(kX + 3, kX + 2 + length, kY + 1 + i), items[i]);
    for (int column = kX + 3; column < kX + 3 + length; ++column) {
      // A failed assertion leaves only this helper, at the first wrong cell; the test that called
      // it goes on.
      ASSERT_EQ(cpu.attr(column, kY + 1 + i), i == index ? kHighlight : kPlain)
          << "item " << i << " column " << column;
    }
  }
}

TEST(Pulldown, DrawsItsBoxAroundTheItems) {
  Rig cpu;
  // Every cell gets known content first, so that a stray write outside the box shows as a
  // difference.
  cpu.fill_pattern();
  // With this flag set, pulldown draws and returns without waiting for a key. No key is fed here,
  // so a read would leave the run unfinished.
  program::stats_in_progress = 1;
  static std::int16_t result;
  result = 0;  // afresh in every run
  cpu.run([] { result = pulldown(kX, kY, kFg, kBg, 3, 1, fruit.data()); });
  ASSERT_TRUE(cpu.finished()) << "read a key although stats_in_progress is set";
  // The result counts items from 1 and curr_item from 0: starting at index 1 gives 2 and 1.
  EXPECT_EQ(result, 2);
  EXPECT_EQ(curr_item, 1);
  // Item length 11: columns 5 to 5 + 11 + 5, rows 4 to 4 + 3 + 1.
  const int right = kX + 11 + 5, bottom = kY + 3 + 1;
  // The scan goes one cell beyond the box on each side, where the pattern must have survived.
  for (int row = kY - 1; row <= bottom + 1; ++row) {
    for (int column = kX - 1; column <= right + 1; ++column) {
      const bool inside = row >= kY && row <= bottom && column >= kX && column <= right;
      if (!inside) {
        EXPECT_EQ(cpu.cell(column, row), Rig::pattern(column, row)) << column << "," << row;
        continue;
      }
      std::uint8_t want;
      const bool edge = column == kX || column == right;
      if (row == kY) {
        // Both top corners are the same downward tee, while the bottom has two different corners.
        want = edge ? 0xC2 : 0xC4;
      } else if (row == bottom) {
        want = column == kX ? 0xC0 : column == right ? 0xD9 : 0xC4;
      } else if (edge) {
        want = 0xB3;
      } else if (column >= kX + 3 && column < kX + 3 + 11) {
        want = static_cast<std::uint8_t>(fruit[row - kY - 1][column - kX - 3]);
      } else {
        want = ' ';
      }
      EXPECT_EQ(cpu.cell(column, row).ch, want) << column << "," << row;
      // The highlight covers just the item's 11 characters; the blanks beside them and the border
      // stay plain.
      const bool highlighted = row == kY + 2 && column >= kX + 3 && column < kX + 3 + 11;
      EXPECT_EQ(cpu.attr(column, row), highlighted ? kHighlight : kPlain) << column << "," << row;
    }
  }
}

TEST(Pulldown, EmptyListReturnsEscapeWithoutDrawing) {
  Rig cpu;
  cpu.fill_pattern();
  static std::int16_t result;
  // The expected result is 0, so the start value has to be something else to prove that the call
  // stored it.
  result = 99;  // afresh in every run
  cpu.run([] { result = pulldown(kX, kY, kFg, kBg, 0, 0, fruit.data()); });
  ASSERT_TRUE(cpu.finished());
  EXPECT_EQ(result, 0);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(cpu.cell(column, row), Rig::pattern(column, row)) << column << "," << row;
    }
  }
}

struct KeyCase {
  const char* name;
  const Items* items;
  int start;
  std::vector<std::uint16_t> keys;
  // Enter reports the item's index plus 1, Escape 0, Right -1 and Left -2.
  std::int16_t result;
  // The index curr_item must hold at the end, which also has to be the one item highlighted.
  int item;
};

TEST(Pulldown, KeysMoveTheHighlightAndReportTheChoice) {
  const std::uint16_t enter = key::kEnter, esc = key::kEsc;
  const auto letter = [](char c) { return key::for_char(static_cast<std::uint8_t>(c)); };
  // Arrows, Tab and Space pass over blank items, but Home and End go to the first and last item
  // even if blank. In blank_ends, Up from 1 finds 0 blank, wraps to 2, blank as well, and comes
  // back to 1. With all items blank the search must end where it began. The characters from [ to `
  // lie between Z and a, so they test both edges of the change to capitals.
  const std::vector<KeyCase> cases{
      {"Enter chooses the third", &fruit, 2, {enter}, 3, 2},
      {"Escape", &fruit, 1, {esc}, 0, 1},
      {"Right", &fruit, 1, {key::kRight}, -1, 1},
      {"Left after a move", &fruit, 0, {key::kDown, key::kLeft}, -2, 1},
      {"Up on the first wraps", &fruit, 0, {key::kUp, enter}, 3, 2},
      {"Down on the last wraps", &fruit, 2, {key::kDown, enter}, 1, 0},
      {"Space on the last wraps", &fruit, 2, {key::kSpace, enter}, 1, 0},
      {"Tab moves down", &fruit, 0, {key::kTab, key::kTab, esc}, 0, 2},
      {"Shift+Tab moves up", &fruit, 0, {key::kShiftTab, esc}, 0, 2},
      {"scan code 9 moves up", &fruit, 1, {key::word(9, 0), esc}, 0, 0},
      {"End", &fruit, 1, {key::kEnd, esc}, 0, 2},
      {"Home", &fruit, 2, {key::kHome, esc}, 0, 0},
      {"one item stays put", &one, 0, {key::kDown, key::kUp, key::kSpace, enter}, 1, 0},
      {"Down passes a blank", &blank_middle, 0, {key::kDown, esc}, 0, 2},
      {"Up passes a blank", &blank_middle, 2, {key::kUp, esc}, 0, 0},
      {"Space from the third wraps to the first", &blank_middle, 2, {key::kSpace, esc}, 0, 0},
      {"Home lands on a blank", &blank_ends, 1, {key::kHome, esc}, 0, 0},
      {"End lands on a blank", &blank_ends, 1, {key::kEnd, esc}, 0, 2},
      {"Down after Home onto a blank", &blank_ends, 1, {key::kHome, key::kDown, esc}, 0, 1},
      {"Up wraps past blanks", &blank_ends, 1, {key::kUp, esc}, 0, 1},
      {"all blank does not loop", &all_blank, 1, {key::kDown, key::kUp, esc}, 0, 1},
      {"start past the end is clamped", &fruit, 7, {enter}, 3, 2},
      {"start below zero is clamped", &fruit, -3, {enter}, 1, 0},
      {"lower case acts as capital", &fruit, 0, {letter('c'), esc}, 0, 2},
      {"capital letter", &fruit, 2, {letter('B'), esc}, 0, 1},
      {"letter no item carries", &fruit, 1, {letter('z'), esc}, 0, 1},
      {"letter only the current item carries", &fruit, 1, {letter('b'), esc}, 0, 1},
      {"same letter cycles", &shared, 0, {letter('a'), esc}, 0, 2},
      {"same letter cycles on", &shared, 0, {letter('a'), letter('a'), esc}, 0, 3},
      {"same letter wraps", &shared, 0, {letter('A'), letter('a'), letter('a'), esc}, 0, 0},
      {"items without capitals never match", &unlettered, 0, {letter('b'), esc}, 0, 0},
      {"[ to ` never match", &fruit, 0, {letter('['), letter('`'), letter('_'), esc}, 0, 0},
      {"unlisted keys are ignored",
       &fruit,
       0,
       {letter('5'), key::kF1, key::kPgDn, key::kIns, key::kDel, letter('~'), enter},
       1,
       0},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Rig cpu;
    const Outcome run = run_pulldown(cpu, *c.items, c.start, c.keys);
    // An unfinished run ends the whole test, and the cases after it are not tried.
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.result, c.result);
    EXPECT_EQ(curr_item, c.item);
    expect_highlight(cpu, *c.items, c.item);
  }
}

TEST(Pulldown, HotLetterIsStoredAsCapital) {
  Rig cpu;
  static std::int16_t result;
  result = 99;  // afresh in every run
  cpu.run([] { result = pulldown(kX, kY, kFg, kBg, 3, 0, fruit.data()); });
  cpu.key(key::for_char('c'));
  EXPECT_EQ(program::key_char, 'C');
  // The high byte of a key word is its scan code; it is kept as typed, although the character
  // becomes a capital.
  EXPECT_EQ(program::extended_char, key::for_char('c') >> 8);
  // The letter only moved the highlight to Cherry; it takes Enter to choose it.
  cpu.key(key::kEnter);
  EXPECT_EQ(result, 3);
}

// Item i is on screen row kY + 1 + i; the snapshot counts rows from 0.
std::uint32_t item_rows(std::initializer_list<int> indices) {
  std::uint32_t rows = 0;
  // Item 0 is on screen row 5, which is bit 4, so items 0 and 1 give 0x30.
  for (int i : indices) rows |= 1u << (kY + i);
  return rows;
}

TEST(Pulldown, KeysOutsideTheTablesDrawNothingAndAMoveOnlyTheTwoItems) {
  Rig cpu;
  static std::int16_t result;
  result = 99;  // afresh in every run
  cpu.run([] { result = pulldown(kX, kY, kFg, kBg, 3, 0, fruit.data()); });
  pc::VideoMemory::Snapshot snapshot;
  // This takes up the changes made by drawing the list, so that each later call reports only what
  // the last key drew.
  cpu.video().take_changes(snapshot);
  for (auto word : {key::for_char('7'), key::kF1, key::kPgDn, key::kF10, key::for_char('q')}) {
    cpu.key(word);
    EXPECT_FALSE(cpu.video().take_changes(snapshot)) << "key word " << word;
  }
  ASSERT_FALSE(cpu.finished());
  cpu.key(key::kDown);
  ASSERT_TRUE(cpu.video().take_changes(snapshot));
  EXPECT_EQ(snapshot.dirty_rows, item_rows({0, 1}));
  cpu.key(key::kUp);
  ASSERT_TRUE(cpu.video().take_changes(snapshot));
  EXPECT_EQ(snapshot.dirty_rows, item_rows({0, 1}));
  cpu.key(key::kEnd);
  ASSERT_TRUE(cpu.video().take_changes(snapshot));
  // End jumps from item 0 to item 2, and the row of item 1 between them must stay untouched.
  EXPECT_EQ(snapshot.dirty_rows, item_rows({0, 2}));
  cpu.key(key::kUp);
  cpu.key(key::kEnter);
  EXPECT_EQ(result, 2);
}

TEST(Pulldown, DontRedrawDrawsOnlyTheHighlightOfTheLastCall) {
  Rig cpu;
  static std::int16_t first, second;
  first = second = 0;  // afresh in every run
  cpu.run([] {
    first = pulldown(kX, kY, kFg, kBg, 3, 0, fruit.data());
    // clrscr clears only the current window, so the window is first set to the whole screen.
    // Attribute 0x40 differs from both list colours, which makes any redrawn cell visible.
    pc::window(1, 1, 80, 25);
    pc::textattr(0x40);
    pc::clrscr();
    program::dont_redraw = 1;
    second = pulldown(kX, kY, kFg, kBg, 3, 0, fruit.data());
  });
  // Escape ends the first call, and the same run goes straight on into the second, which then
  // waits for a key.
  cpu.keys({key::kDown, key::kEsc});  // the first call leaves Banana highlighted
  ASSERT_FALSE(cpu.finished());
  EXPECT_EQ(first, 0);
  // The flag serves one call: pulldown has already cleared it while still waiting.
  EXPECT_EQ(program::dont_redraw, 0);
  // The second call was given start 0, yet it carries on from Banana, where the first one ended.
  EXPECT_EQ(curr_item, 1);
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      const bool highlight = row == kY + 2 && column >= kX + 3 && column < kX + 3 + 11;
      const pc::Cell want =
          highlight ? pc::Cell{static_cast<std::uint8_t>(fruit[1][column - kX - 3]), kHighlight}
                    : pc::Cell{' ', 0x40};
      ASSERT_EQ(cpu.cell(column, row), want) << column << "," << row;
    }
  }
  cpu.keys({key::kDown, key::kEnter});
  EXPECT_EQ(second, 3);
}

}  // namespace
