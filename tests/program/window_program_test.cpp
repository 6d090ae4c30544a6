// The whole program: F1-F3 switch level pages, each keeping its image and
// cursor, with host output landing in the page on show.
#include <gtest/gtest.h>

#include <string>

#include "pc/keyboard.h"
#include "support/program.h"

namespace {

namespace key = pc::key;

using support::padded;

TEST(LevelPages, EachPageKeepsItsImageAndCursor) {
  support::Program program;
  program.start();
  program.host("text one\r\ntext two");
  EXPECT_EQ(program.cursor(), std::make_pair(9, 2));

  // The key of the page on show leaves it as it is.
  program.key(key::kF3);
  EXPECT_EQ(program.row_text(1), padded("text one"));
  EXPECT_EQ(program.row_text(2), padded("text two"));
  EXPECT_EQ(program.cursor(), std::make_pair(9, 2));
  EXPECT_EQ(program.text(1, 27, 25), "F1 Map F2 Mail  F3 Text    ");
  EXPECT_EQ(program.attr(20, 25), 0x24);

  program.key(key::kF1);
  // First visit: the Map page is cleared, cursor home, caption red.
  for (int row = 1; row <= 22; ++row) {
    ASSERT_EQ(program.row_text(row), padded("")) << row;
    ASSERT_EQ(program.attr(40, row), 0x70);
  }
  EXPECT_EQ(program.cursor(), std::make_pair(1, 1));
  EXPECT_EQ(program.attr(4, 25), 0x24);
  EXPECT_EQ(program.attr(20, 25), 0x2F);
  program.host("map");

  program.key(key::kF2);
  program.host("\r\n\r\nmail");

  program.key(key::kF3);
  EXPECT_EQ(program.row_text(1), padded("text one"));
  EXPECT_EQ(program.row_text(2), padded("text two"));
  EXPECT_EQ(program.row_text(3), padded(""));
  EXPECT_EQ(program.cursor(), std::make_pair(9, 2));
  EXPECT_EQ(program.attr(20, 25), 0x24);
  program.host(" more");
  EXPECT_EQ(program.row_text(2), padded("text two more"));

  program.key(key::kF1);
  EXPECT_EQ(program.row_text(1), padded("map"));
  EXPECT_EQ(program.cursor(), std::make_pair(4, 1));
  program.key(key::kF2);
  EXPECT_EQ(program.row_text(1), padded(""));
  EXPECT_EQ(program.row_text(3), padded("mail"));
  EXPECT_EQ(program.cursor(), std::make_pair(5, 3));

  // What the host wrote after a page came back is kept with it too.
  program.key(key::kF3);
  EXPECT_EQ(program.row_text(2), padded("text two more"));
  EXPECT_EQ(program.cursor(), std::make_pair(14, 2));
}

// F4 is next to them: the page keys send nothing, not the last line again.
TEST(LevelPages, KeysSendNothing) {
  support::Program program;
  program.start();
  program.type("last line\r");
  program.line().clear_sent();
  program.keys({key::kF1, key::kF2, key::kF3, key::kF3});
  EXPECT_EQ(program.sent(), "");
}

}  // namespace
