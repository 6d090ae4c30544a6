// The message box: shown over a saved rectangle until a character of standard
// input arrives, then gone without trace.
#include <gtest/gtest.h>

#include <atomic>

#include "dos/conio.h"
#include "menu/message_box.h"
#include "pc/keyboard.h"
#include "screen/window.h"
#include "support/rig.h"

namespace {

using support::Rig;
namespace key = pc::key;

constexpr char kMessage[] = "Modem not initialized!";

TEST(MessageBox, ShowsTheTextUntilEnterThenPutsTheScreenBack) {
  Rig cpu;
  cpu.fill_pattern();
  cpu.run([] {
    program::set_active_window(2);
    // Whatever colours were in use before, the box is black on light grey.
    pc::textcolor(pc::color::kYellow);
    pc::textbackground(pc::color::kBlue);
    program::warn(20, 15, kMessage);
  });
  ASSERT_FALSE(cpu.finished());
  EXPECT_EQ(cpu.text(20, 41, 15), kMessage);
  for (int column = 20; column <= 41; ++column) EXPECT_EQ(cpu.attr(column, 15), 0x70);
  // No frame: the cells around the text are still the page's.
  for (int column = 19; column <= 43; ++column) {
    EXPECT_EQ(cpu.cell(column, 14), Rig::pattern(column, 14));
    EXPECT_EQ(cpu.cell(column, 16), Rig::pattern(column, 16));
  }
  EXPECT_EQ(cpu.cell(19, 15), Rig::pattern(19, 15));

  // What is typed before Enter is echoed after the message, inside the
  // saved rectangle, and goes with it.
  cpu.keys({key::for_char('o'), key::for_char('k')});
  ASSERT_FALSE(cpu.finished());
  EXPECT_EQ(cpu.text(42, 43, 15), "ok");
  cpu.key(key::kEnter);
  ASSERT_TRUE(cpu.finished());
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      ASSERT_EQ(cpu.cell(column, row), Rig::pattern(column, row)) << column << "," << row;
    }
  }
}

// Closing puts back the rectangle saved at opening, from a column before the
// text to two after it and a row above to a row below, and nothing else.
TEST(MessageBox, ClosingPutsBackExactlyTheSavedRectangle) {
  Rig cpu;
  cpu.fill_pattern();
  cpu.run([] {
    program::set_active_window(2);
    program::warn(20, 15, kMessage);
  });
  ASSERT_FALSE(cpu.finished());
  const pc::Cell scribble{'#', 0x4E};
  cpu.video().fill(0, 0, 79, 24, scribble);
  cpu.key(key::kEnter);
  ASSERT_TRUE(cpu.finished());
  for (int row = 13; row <= 17; ++row) {
    for (int column = 18; column <= 44; ++column) {
      const bool inside = row >= 14 && row <= 16 && column >= 19 && column <= 43;
      ASSERT_EQ(cpu.cell(column, row), inside ? Rig::pattern(column, row) : scribble)
          << column << "," << row;
    }
  }
}

TEST(MessageBox, PendingCharactersOfTheLineCloseLaterBoxes) {
  Rig cpu;
  static std::atomic<int> closed;
  closed = 0;  // afresh in every run
  cpu.run([] {
    program::set_active_window(0);
    program::warn(20, 15, "Error initalizing Port");
    closed = 1;
    program::warn(20, 15, kMessage);
    closed = 2;
    program::warn(20, 15, "You are already online!");
    closed = 3;
    program::warn(20, 15, "Modem not initialized");
    closed = 4;
  });
  // One line "ab": 'a' closes the first box, 'b' and the line end the next two.
  cpu.keys({key::for_char('a'), key::for_char('b')});
  EXPECT_EQ(closed, 0);
  cpu.key(key::kEnter);
  EXPECT_EQ(closed, 3);
  EXPECT_EQ(cpu.text(20, 40, 15), "Modem not initialized");
  cpu.key(key::kEnter);
  EXPECT_EQ(closed, 4);
  EXPECT_TRUE(cpu.finished());
}

}  // namespace
