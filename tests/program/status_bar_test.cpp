// The status bar on row 25, cell by cell.
#include <gtest/gtest.h>

#include <string>

#include "dos/conio.h"
#include "main/state.h"
#include "menu/status_bar.h"
#include "screen/window.h"
#include "support/rig.h"

namespace {

using support::Rig;

constexpr std::uint8_t kBlue = 0x21, kRed = 0x24, kWhite = 0x2F;

struct Piece {
  const char* text;
  int page;  // the caption of this page, -1 for a fixed colour
  std::uint8_t attr;
};

// The row as it should read for a level and a mode.
void expected_row(int page, int mode_value, std::string& text, std::string& attrs) {
  const Piece pieces[] = {
      {"F1 ", -1, kBlue}, {"Map ", 0, 0},          {"F2 ", -1, kBlue},  {"Mail  ", 1, 0},
      {"F3 ", -1, kBlue}, {"Text    ", 2, 0},      {"F4 ", -1, kBlue},  {"Repeat ", -1, kWhite},
      {"F9 ", -1, kBlue}, {"Scroll ", -1, kWhite}, {"F10 ", -1, kBlue}, {"Main Menu ", -1, kWhite},
  };
  text.clear();
  attrs.clear();
  for (const Piece& p : pieces) {
    const std::uint8_t attr = p.page < 0 ? p.attr : (p.page == page ? kRed : kWhite);
    text += p.text;
    attrs += std::string(std::char_traits<char>::length(p.text), static_cast<char>(attr));
  }
  // Blank up to column 70 in the clearing colours, white on green.
  text += std::string(70 - text.size(), ' ');
  attrs += std::string(70 - attrs.size(), static_cast<char>(kWhite));
  const std::string mode_text = mode_value == 1 ? "TERMINAL" : mode_value == 2 ? "CLIENT" : "";
  text += mode_text;
  attrs += std::string(mode_text.size(), static_cast<char>(kBlue));
  text += std::string(80 - text.size(), ' ');
  attrs += std::string(80 - attrs.size(), static_cast<char>(kWhite));
}

TEST(StatusBar, ShowsKeysCurrentPageAndModeCellByCell) {
  for (int page = 0; page <= 2; ++page) {
    for (int mode_value : {1, 2, 0, 3}) {
      SCOPED_TRACE("level " + std::to_string(page) + " mode " + std::to_string(mode_value));
      Rig cpu;
      cpu.fill_pattern();
      program::level = static_cast<std::int8_t>(page);
      program::mode = static_cast<std::int16_t>(mode_value);
      cpu.run([] { program::status_bar(); });
      std::string text, attrs;
      expected_row(page, mode_value, text, attrs);
      for (int column = 1; column <= 80; ++column) {
        EXPECT_EQ(cpu.cell(column, 25), (pc::Cell{static_cast<std::uint8_t>(text[column - 1]),
                                                  static_cast<std::uint8_t>(attrs[column - 1])}))
            << "column " << column;
      }
      for (int column = 1; column <= 80; ++column) {
        ASSERT_EQ(cpu.cell(column, 24), Rig::pattern(column, 24)) << "row 24 touched";
      }
    }
  }
}

TEST(StatusBar, LeavesItsRowActiveInBlueOnGreen) {
  Rig cpu;
  program::mode = 0;
  cpu.run([] {
    program::set_active_window(2);
    program::status_bar();
    pc::cputs("Q");
  });
  EXPECT_EQ(cpu.cell(71, 25), (pc::Cell{'Q', kBlue}));
}

}  // namespace
