// The scrollback viewer (F9): the page it opens on, paging with the cursor
// keys, the far-back end of the ring, and the page put back after Esc.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pc/keyboard.h"
#include "support/program.h"

namespace {

using support::Program;
namespace key = pc::key;

constexpr int kPageRows = 22;
constexpr std::uint8_t kViewerAttr = 0x17;

using support::padded;

std::string numbered(int n) {
  char text[16];
  std::snprintf(text, sizeof text, "L%03d", n);
  return text;
}

void client_mode(Program& p) { p.keys({key::kF10, key::kRight, key::for_char('c'), key::kEnter}); }

void send_numbered_lines(Program& p, int count) {
  std::string batch;
  for (int n = 0; n < count; ++n) {
    batch += numbered(n) + "\r";
    if (batch.size() > 1000 || n == count - 1) {
      p.host(batch);
      batch.clear();
    }
  }
}

// Every cell of the page area must be light grey on blue.
void expect_viewer_colours(const Program& p) {
  for (int row = 1; row <= kPageRows; ++row)
    for (int column = 1; column <= 80; ++column)
      ASSERT_EQ(p.attr(column, row), kViewerAttr) << "column " << column << " row " << row;
}

// The page shows the lines first..last (numbers below 0 are blank rows) from
// row 1 down, and blank rows after them.
void expect_page(const Program& p, int first, int last) {
  for (int row = 1; row <= kPageRows; ++row) {
    int n = first + row - 1;
    std::string want = (n >= 0 && n <= last) ? numbered(n) : "";
    EXPECT_EQ(p.row_text(row), padded(want)) << "row " << row;
  }
}

std::vector<pc::Cell> page_cells(const Program& p) {
  std::vector<pc::Cell> cells;
  for (int row = 1; row <= kPageRows; ++row)
    for (int column = 1; column <= 80; ++column) cells.push_back(p.cell(column, row));
  return cells;
}

std::vector<std::string> page_rows(const Program& p) {
  std::vector<std::string> rows;
  for (int row = 1; row <= kPageRows; ++row) rows.push_back(p.row_text(row));
  return rows;
}

TEST(Viewer, BeforeAnyHostLineShowsBlankRowsLightGreyOnBlue) {
  Program p;
  p.start();
  p.key(key::kF9);
  for (int row = 1; row <= kPageRows; ++row) EXPECT_EQ(p.row_text(row), padded("")) << row;
  expect_viewer_colours(p);
}

TEST(Viewer, OpensOnTheNewestLinesAndEscPutsThePageBack) {
  Program p;
  p.start();
  client_mode(p);
  send_numbered_lines(p, 5);
  const auto before = page_cells(p);
  const auto cursor = p.cursor();

  p.key(key::kF9);
  expect_page(p, 5 - kPageRows, 4);
  expect_viewer_colours(p);

  p.key(key::kEsc);
  EXPECT_TRUE(page_cells(p) == before);
  EXPECT_EQ(p.cursor(), cursor);

  // Each opening starts again on the newest lines, also after paging back.
  p.keys({key::kF9, key::kPgUp, key::kEsc, key::kF9});
  expect_page(p, 5 - kPageRows, 4);
}

// The whole page comes back, to its bottom row, and the input line below it
// is left as typed.
TEST(Viewer, EscPutsBackThePageToItsLastRowAndLeavesTheInputLine) {
  Program p;
  p.start();
  p.host(std::string(21, '\r') + "bottom row");
  p.type("typed");
  const auto before = page_cells(p);

  p.keys({key::kF9, key::kEsc});
  EXPECT_TRUE(page_cells(p) == before);
  EXPECT_EQ(p.row_text(22), padded("bottom row"));
  EXPECT_EQ(p.row_text(23), padded("typed"));
  for (int column = 1; column <= 80; ++column) EXPECT_EQ(p.attr(column, 23), 0x30) << column;
}

// Closing the viewer gives the page its own colours back: the host's next
// text is black on light grey, not the viewer's light grey on blue.
TEST(Viewer, HostTextAfterEscIsInThePageColours) {
  Program p;
  p.start();
  client_mode(p);
  send_numbered_lines(p, 2);
  p.keys({key::kF9, key::kEsc});
  p.host("after\r");
  EXPECT_EQ(p.row_text(3), padded("after"));
  for (int column = 1; column <= 5; ++column) EXPECT_EQ(p.attr(column, 3), 0x70) << column;
}

TEST(Viewer, PagesBackAndForthButNeverPastTheNewestPage) {
  Program p;
  p.start();
  client_mode(p);
  send_numbered_lines(p, 30);
  p.key(key::kF9);
  expect_page(p, 8, 29);

  struct Step {
    std::uint16_t key_word;
    int newest_shown;
  };
  const Step steps[] = {
      {key::kUp, 28},          {key::kUp, 27},    {key::kDown, 28},  {key::kPgDn, 29},
      {key::kDown, 29},        {key::kPgDn, 29},  {key::kPgUp, 7},   {key::kF1, 7},
      {key::for_char('x'), 7}, {key::kPgUp, -15}, {key::kDown, -14}, {key::kPgDn, 8},
      {key::kPgDn, 29},
  };
  for (const Step& step : steps) {
    p.key(step.key_word);
    SCOPED_TRACE(testing::Message() << "key word " << step.key_word);
    expect_page(p, step.newest_shown - kPageRows + 1, step.newest_shown);
  }
  expect_viewer_colours(p);
}

TEST(Viewer, UpMovesEveryRowOneDown) {
  Program p;
  p.start();
  client_mode(p);
  send_numbered_lines(p, 40);
  p.key(key::kF9);
  const auto opened = page_rows(p);
  p.key(key::kUp);
  const auto moved = page_rows(p);
  EXPECT_EQ(moved[0], padded(numbered(17)));
  for (int row = 1; row < kPageRows; ++row) EXPECT_EQ(moved[row], opened[row - 1]) << row;
}

TEST(Viewer, AfterTheRingHasWrappedShowsTheNewestAndWalksToTheOldest) {
  Program p;
  p.start();
  client_mode(p);
  send_numbered_lines(p, 600);  // rows 88..511 hold L088..L511, rows 0..87 L512..L599
  p.key(key::kF9);
  expect_page(p, 578, 599);

  for (int i = 0; i < 22; ++i) p.key(key::kPgUp);
  expect_page(p, 94, 115);

  for (int i = 0; i < 6; ++i) p.key(key::kUp);
  expect_page(p, 89, 110);  // the oldest full page: row 88 is next to be overwritten

  // Further back fewer rows exist than the page holds: the rest is blank, not
  // what the page before left there.
  p.key(key::kUp);
  expect_page(p, 89, 109);
  for (int i = 0; i < 20; ++i) p.key(key::kUp);
  expect_page(p, 89, 89);
  expect_viewer_colours(p);

  // One more goes on around the ring to the newest rows.
  p.key(key::kUp);
  expect_page(p, 578, 599);
}

}  // namespace
