// The whole program in terminal mode with the console's ANSI driver: a host
// drawing on the page in its colours, the user typing and opening the menu in
// between, and the host's queries answered on the line.
#include <gtest/gtest.h>

#include <string>

#include "pc/keyboard.h"
#include "support/program.h"

namespace {

namespace key = pc::key;

constexpr std::uint8_t kYellowOnBlue = 0x1E;
constexpr std::uint8_t kInputLine = 0x30;

support::ProgramOptions ansi() {
  support::ProgramOptions options;
  options.ansi = true;
  return options;
}

TEST(AnsiTerminal, HostColoursOutlastTypingAndTheMenu) {
  support::Program p(ansi());
  p.start();
  p.host("\x1b[?2004h\x1b[1;33;44mHello");
  EXPECT_EQ(p.text(1, 6, 1), "Hello ");
  for (int column = 1; column <= 5; ++column) EXPECT_EQ(p.attr(column, 1), kYellowOnBlue) << column;

  p.type("x");
  EXPECT_EQ(p.text(1, 1, 23), "x");
  EXPECT_EQ(p.attr(1, 23), kInputLine);
  p.host(" world");
  EXPECT_EQ(p.text(1, 12, 1), "Hello world ");
  EXPECT_EQ(p.attr(11, 1), kYellowOnBlue);

  p.keys({key::kF10, key::kEsc});
  p.host("!\r\nnext");
  EXPECT_EQ(p.text(1, 12, 1), "Hello world!");
  EXPECT_EQ(p.attr(12, 1), kYellowOnBlue);
  // The program's CR clears the new row in the colours in effect.
  EXPECT_EQ(p.text(1, 5, 2), "next ");
  EXPECT_EQ(p.attr(80, 2), kYellowOnBlue);
  EXPECT_EQ(p.attr(1, 23), kInputLine);
}

TEST(AnsiTerminal, AScreenDrawnWithCursorEraseAndColourLandsCellForCell) {
  support::Program p(ansi());
  p.start();
  p.host(
      "\x1b[0;37;44m\x1b[2J\x1b[1;33mTitle\x1b[0;44m\x1b[5;10H\x1b[31;47mBox\x1b[3;4HAB\x1b[2D\x1b["
      "K"
      "\x1b[22;77Hend\x1b[0m\x1b[10;1H\x1b[1K");
  EXPECT_EQ(p.text(1, 6, 1), "Title ");
  EXPECT_EQ(p.attr(1, 1), 0x1E);
  EXPECT_EQ(p.attr(6, 1), 0x17);  // the rest of the page: light grey on blue
  EXPECT_EQ(p.text(9, 13, 5), " Box ");
  EXPECT_EQ(p.attr(10, 5), 0x74);
  EXPECT_EQ(p.text(1, 80, 3), std::string(80, ' '));  // AB erased again
  EXPECT_EQ(p.attr(4, 3), 0x74);
  EXPECT_EQ(p.text(77, 80, 22), "end ");
  EXPECT_EQ(p.attr(1, 10), 0x70);  // EL 1 after the reset: the page's own colours
  EXPECT_EQ(p.attr(2, 10), 0x17);
  EXPECT_EQ(p.cursor(), std::make_pair(1, 10));
  EXPECT_EQ(p.text(1, 80, 23), std::string(80, ' '));  // the input line untouched
  EXPECT_EQ(p.attr(1, 23), kInputLine);
}

TEST(AnsiTerminal, QueriesAreAnsweredOnTheLineAtOnce) {
  support::Program p(ansi());
  p.start();
  p.line().clear_sent();
  p.host("hi\x1b[6n\x1b[255;255H\x1b[6n\x1b[5n\x1b[c");
  EXPECT_EQ(p.sent(), "\x1b[1;3R\x1b[22;80R\x1b[0n\x1b[?1;0c");
  EXPECT_EQ(p.text(1, 3, 1), "hi ");
  EXPECT_EQ(p.text(1, 80, 23), std::string(80, ' '));
}

TEST(AnsiTerminal, WithoutTheDriverSequencesAreCells) {
  support::Program p;
  p.start();
  p.line().clear_sent();
  p.host("\x1b[6n");
  EXPECT_EQ(p.text(1, 4, 1), "\x1b[6n");
  EXPECT_EQ(p.sent(), "");
}

}  // namespace
