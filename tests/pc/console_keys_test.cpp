// The conio key services and output functions on a running machine: getch
// splitting extended keys, bioskey's peek and read, cprintf.
#include <gtest/gtest.h>

#include <string>

#include "dos/bios.h"
#include "dos/conio.h"
#include "pc/console.h"
#include "support/rig_test.h"

namespace pc {
namespace {

using ConioTest = support::RigTest;
support::Record& record = support::g_record;

TEST_F(ConioTest, GetchGivesAnExtendedKeyAsZeroThenItsScanCode) {
  rig.run([] {
    for (;;) record.add(getch());
  });
  rig.key(key::kF10);
  rig.key(key::for_char('a'));
  rig.key(key::kUp);
  EXPECT_EQ(record.values(), (std::vector<int>{0, 0x44, 'a', 0, 0x48}));
}

TEST_F(ConioTest, ThePendingScanCodeCountsAsAWaitingKey) {
  rig.machine().keyboard().push(key::kF1);
  rig.run([] {
    record.add(getch());
    record.add(kbhit());  // the buffer is empty now; the scan code waits
    record.add(getch());
    record.add(bioskey(2));
  });
  EXPECT_EQ(record.values(), (std::vector<int>{0, 1, 0x3B, 0}));
}

TEST_F(ConioTest, BioskeyPeeksWithoutTakingAndReadsTheWholeWord) {
  rig.machine().keyboard().push(key::kPgDn);
  rig.machine().keyboard().push(key::for_char('q'));
  rig.run([] {
    record.add(bioskey(1));
    record.add(bioskey(1));
    record.add(bioskey(0));
    record.add(bioskey(0));
    // Nothing waits now: polling idles the CPU until the next key.
    int word;
    while ((word = bioskey(1)) == 0) {
    }
    record.add(word);
    record.add(bioskey(0));
    while (!kbhit()) {
    }
    record.add(getch());
  });
  EXPECT_EQ(record.values(), (std::vector<int>{key::kPgDn, key::kPgDn, key::kPgDn, 0x1071}));
  rig.key(key::kEsc);
  rig.key(key::for_char('z'));
  EXPECT_EQ(record.values(), (std::vector<int>{key::kPgDn, key::kPgDn, key::kPgDn, 0x1071,
                                               key::kEsc, key::kEsc, 'z'}));
}

TEST_F(ConioTest, ConioDrawsOnTheMachinesConsole) {
  window(11, 5, 40, 10);
  textattr(0x1E);
  gotoxy(2, 1);
  EXPECT_EQ(cprintf("%*.*s|%1d|%5u|%c", 6, 3, "abcdef", 7, 42u, 'z'), 16);
  EXPECT_EQ(rig.text(11, 28, 5), "    abc|7|   42|z ");
  EXPECT_EQ(rig.machine().video().cell(11, 4).attr, 0x1E);
  cprintf("a\nb");  // LF stays a LF
  EXPECT_EQ(rig.text(27, 29, 5), "za ");
  EXPECT_EQ(rig.text(28, 30, 6), " b ");
  EXPECT_EQ(wherex(), 20);
  EXPECT_EQ(wherey(), 2);
  EXPECT_EQ(rig.cursor(), std::make_pair(30, 6));
  EXPECT_EQ(rig.machine().console().attribute(), 0x1E);
}

TEST_F(ConioTest, CprintfCutsOutputLongerThanItsBuffer) {
  const std::string long_text(6000, 'x');
  const int written = cprintf("%s", long_text.c_str());
  EXPECT_GT(written, 25 * 80);
  EXPECT_LT(written, 6000);
  // From (1, 1) over the whole screen, the cursor tells how many characters
  // reached it: as many as cprintf says.
  EXPECT_EQ(wherex(), written % 80 + 1);
  EXPECT_EQ(wherey(), 25);
}

}  // namespace
}  // namespace pc
