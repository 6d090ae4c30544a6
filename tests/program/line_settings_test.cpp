// The Modem menu's items: their texts from the line settings, the stepping of
// each setting, and the box that keeps its width through the menu bar.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "menu/line_settings_menu.h"
#include "menu/menu_bar.h"
#include "pc/keyboard.h"
#include "serial/modem.h"
#include "support/init_string.h"
#include "support/menu_screen.h"
#include "support/program.h"
#include "support/rig.h"

namespace {

using program::do_setup;
using program::modem_menu;
using program::put_parms_in_modem_menu;
using support::Rig;
namespace key = pc::key;

using Texts = std::array<std::string, 9>;

Texts shown() {
  Texts t;
  for (int i = 0; i < 9; ++i) t[i] = modem_menu[i];
  return t;
}

// Each text is 19 characters: a blank, the label, padding, the value and a closing blank. The box
// width depends on that length staying the same.
const Texts kDefaults{
    " Comm Port       2 ", " Baud Rate    2400 ", " Data Bits       8 ",
    " Parity       NONE ", " Stop Bits       1 ", " Local Echo    OFF ",
    " XON/XOFF      OFF ", " Add LineFeeds OFF ", " Tone/Pulse   TONE ",
};

TEST(LineSettings, DefaultSettingsFillTheFields) {
  put_parms_in_modem_menu();
  EXPECT_EQ(shown(), kDefaults);
}

TEST(LineSettings, EachChoiceStepsItsSettingThroughItsCycle) {
  struct Case {
    int item;
    // The text expected after each step. Every list ends on the default text, so the setting is
    // back where it began and the next item can again be compared with kDefaults in its other
    // eight places. Items 6 to 8 stay OFF when chosen.
    std::vector<const char*> after_each;
  };
  const std::vector<Case> cases{
      {1,
       {" Comm Port       3 ", " Comm Port       4 ", " Comm Port       1 ",
        " Comm Port       2 "}},
      {2, {" Baud Rate    1200 ", " Baud Rate    2400 "}},
      {3, {" Data Bits       7 ", " Data Bits       8 "}},
      {4, {" Parity       ODD  ", " Parity       EVEN ", " Parity       NONE "}},
      {5, {" Stop Bits       2 ", " Stop Bits       1 "}},
      {6, {" Local Echo    OFF "}},
      {7, {" XON/XOFF      OFF "}},
      {8, {" Add LineFeeds OFF "}},
      {9, {" Tone/Pulse  PULSE ", " Tone/Pulse   TONE "}},
  };
  put_parms_in_modem_menu();
  for (const Case& c : cases) {
    for (std::size_t step = 0; step < c.after_each.size(); ++step) {
      SCOPED_TRACE("item " + std::to_string(c.item) + " step " + std::to_string(step + 1));
      do_setup(static_cast<std::int16_t>(c.item));
      put_parms_in_modem_menu();
      Texts want = kDefaults;
      // Items count from 1 and the texts from 0, so Parity, item 4, is want[3].
      want[c.item - 1] = c.after_each[step];
      EXPECT_EQ(shown(), want);
    }
  }
  // Numbers outside 1 to 9 must change no setting.
  for (std::int16_t r : {0, -1, 10, 300}) do_setup(r);
  put_parms_in_modem_menu();
  EXPECT_EQ(shown(), kDefaults);
}

TEST(LineSettings, SettingsOutsideTheirCycleAreLeftAlone) {
  using namespace program;
  our_port = 6;
  our_speed = 9600;
  our_bits = 1;
  our_parity = 56;
  // The stored value is not the number on show: 1 in our_stop reads as 2 stop bits below. It is
  // also not a value the cycle steps from, so choosing the item leaves it at 1.
  our_stop = 1;
  tone = 2;
  for (std::int16_t r = 1; r <= 9; ++r) do_setup(r);
  EXPECT_EQ(our_port, 6);
  EXPECT_EQ(our_speed, 9600);
  EXPECT_EQ(our_bits, 1u);
  EXPECT_EQ(our_parity, 56u);
  EXPECT_EQ(our_stop, 1u);
  EXPECT_EQ(tone, 2);
  // The fields stay their width whatever the values: the texts never grow.
  our_port = 41;
  put_parms_in_modem_menu();
  const Texts t = shown();
  // Port 41 needs two digits where the cycle's ports need one, and the text must still come out at
  // 19 characters.
  for (const std::string& item : t) EXPECT_EQ(item.size(), 19u) << item;
  EXPECT_EQ(t[1], " Baud Rate    9600 ");
  EXPECT_EQ(t[3], " Parity       NONE ");
  EXPECT_EQ(t[4], " Stop Bits       2 ");
  // Tone 2 reads as PULSE, just as 0 does.
  EXPECT_EQ(t[8], " Tone/Pulse  PULSE ");
}

TEST(LineSettings, ModemBoxReopensWithTheNewValueAndKeepsItsWidth) {
  Rig cpu;
  cpu.fill_pattern();
  // Static, so the lambda below can set it without a capture. It is read only once the program has
  // finished.
  static std::int16_t result;
  result = 0;  // afresh in every run
  cpu.run([] {
    put_parms_in_modem_menu();
    result = program::main_menu(3);
  });
  // One letter for each item, in menu order, so index i is both the letter and the item it should
  // highlight.
  const char hot_letters[] = "CBDPSLXAT";
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(std::string("item ") + hot_letters[i]);
    cpu.keys({key::for_char(static_cast<std::uint8_t>(hot_letters[i])), key::kEnter});
    ASSERT_FALSE(cpu.finished());
    // The third menu's entry holds the item just chosen, counted from 0, and the box must reopen
    // with that item highlighted.
    EXPECT_EQ(program::item_recall[2], i);
    EXPECT_EQ(menu_screen::expect_box(cpu, 22, modem_menu, 9, i), 46);
    // The Modem title stays lit; the bar is not drawn again.
    EXPECT_EQ(cpu.attr(22, 2), menu_screen::kOpenTitle);
    // Column 47 is the first one past the box, which ends at 46. The frame line in row 3 and the
    // pattern below it would be overwritten if a new value made the box wider.
    EXPECT_EQ(cpu.cell(47, 3), (pc::Cell{0xC4, menu_screen::kFrame}));
    for (int row = 4; row <= 13; ++row) {
      EXPECT_EQ(cpu.cell(47, row), Rig::pattern(47, row)) << "row " << row;
    }
  }
  const Texts want{
      " Comm Port       3 ", " Baud Rate    1200 ", " Data Bits       7 ",
      " Parity       ODD  ", " Stop Bits       2 ", " Local Echo    OFF ",
      " XON/XOFF      OFF ", " Add LineFeeds OFF ", " Tone/Pulse  PULSE ",
  };
  EXPECT_EQ(shown(), want);
  cpu.key(key::kEsc);
  ASSERT_TRUE(cpu.finished());
  EXPECT_EQ(result, 3);
  for (int row = 4; row <= 13; ++row) {
    for (int column = 22; column <= 46; ++column) {
      // Esc has closed the box, so the pattern it covered must be back. ASSERT stops at the first
      // wrong cell instead of reporting up to 250.
      ASSERT_EQ(cpu.cell(column, row), Rig::pattern(column, row)) << column << "," << row;
    }
  }
}

// The port goes on as it was opened while the settings change; the next
// Manual Dial opens it with the new ones.
TEST(LineSettingsInProgram, TakeEffectAtTheNextManualDialNotAtOnce) {
  support::Program p;
  p.start();
  const pc::LineSettings opened{2400, 8, 'N', 1};
  ASSERT_EQ(p.line().settings(), opened);
  p.line().clear_sent();

  p.record_io();
  p.keys({key::kF10, key::kRight, key::kRight});
  EXPECT_NE(p.screen_text().find(" Baud Rate    2400 "), std::string::npos)
      << "the box opens with the settings filled in";
  for (char hot_letter : {'B', 'D', 'P', 'S'})
    p.keys({key::for_char(static_cast<std::uint8_t>(hot_letter)), key::kEnter});
  p.key(key::kEsc);
  p.recorded_io();
  for (const pc::IoAccess& access : p.io_trace()) {
    // Only writes to the eight ports from kCom2Base count as a failure; reads are let through.
    EXPECT_FALSE(access.kind == pc::IoAccess::kOut && access.port >= pc::Machine::kCom2Base &&
                 access.port < pc::Machine::kCom2Base + 8)
        << "wrote " << int{access.value} << " to port " << access.port;
  }
  EXPECT_EQ(p.line().settings(), opened);
  EXPECT_EQ(p.sent(), "");

  // The bar reopens on Modem, hence Left twice. Each of the four settings was stepped once, so
  // 2400 8N1 becomes 1200 7O2 when Manual Dial opens the port, and Enter in the empty box sends a
  // lone CR after the init string.
  p.keys({key::kF10, key::kLeft, key::kLeft, key::for_char('m'), key::kEnter});
  p.type("\r");
  EXPECT_EQ(p.line().settings(), (pc::LineSettings{1200, 7, 'O', 2}));
  EXPECT_EQ(p.sent(), support::kInitString + "\r");

  // Parity one step on, to EVEN, reaches the line the same way.
  p.keys({key::kF10, key::kRight, key::kRight, key::for_char('P'), key::kEnter, key::kEsc});
  // The menu is already on EVEN here while the line still runs with odd parity, until the Manual
  // Dial below opens the port again.
  EXPECT_EQ(p.line().settings(), (pc::LineSettings{1200, 7, 'O', 2}));
  p.keys({key::kF10, key::kLeft, key::kLeft, key::for_char('m'), key::kEnter});
  p.type("\r");
  EXPECT_EQ(p.line().settings(), (pc::LineSettings{1200, 7, 'E', 2}));
}

}  // namespace
