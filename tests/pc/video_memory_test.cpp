// Video memory: initial content, dirty rows, the change listener, and a
// display reading while the CPU writes.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "pc/video_memory.h"

namespace pc {
namespace {

constexpr std::uint32_t kAllRows = (1u << VideoMemory::kRows) - 1;

TEST(VideoMemoryTest, StartsBlankLightGreyWithEverythingToTake) {
  VideoMemory video;
  VideoMemory::Snapshot snapshot;
  snapshot.cells.fill(Cell{'?', 0x99});
  snapshot.cursor_column = 7;
  ASSERT_TRUE(video.take_changes(snapshot));
  EXPECT_EQ(snapshot.dirty_rows, kAllRows);
  for (const Cell& cell : snapshot.cells) ASSERT_EQ(cell, (Cell{' ', 0x07}));
  EXPECT_EQ(snapshot.cursor_column, 0);
  EXPECT_EQ(snapshot.cursor_row, 0);
  EXPECT_EQ(snapshot.bells, 0u);
  EXPECT_FALSE(video.take_changes(snapshot));
  EXPECT_EQ(snapshot.dirty_rows, 0u);
}

TEST(VideoMemoryTest, TakeCopiesOnlyTheChangedRows) {
  VideoMemory video;
  VideoMemory::Snapshot snapshot;
  video.take_changes(snapshot);
  snapshot.cells.fill(Cell{'?', 0x99});

  video.set_cell(5, 3, Cell{'x', 0x1E});
  const Cell run[3] = {{'a', 1}, {'b', 2}, {'c', 3}};
  video.write_run(78, 24, run, 3);  // clipped at the right edge
  ASSERT_TRUE(video.take_changes(snapshot));
  EXPECT_EQ(snapshot.dirty_rows, (1u << 3) | (1u << 24));
  EXPECT_EQ(snapshot.cells[3 * 80 + 5], (Cell{'x', 0x1E}));
  EXPECT_EQ(snapshot.cells[3 * 80 + 4], (Cell{' ', 0x07}));  // the whole row comes
  EXPECT_EQ(snapshot.cells[24 * 80 + 78], (Cell{'a', 1}));
  EXPECT_EQ(snapshot.cells[24 * 80 + 79], (Cell{'b', 2}));
  EXPECT_EQ(snapshot.cells[2 * 80 + 5], (Cell{'?', 0x99}));  // untouched rows are not copied
  EXPECT_EQ(video.cell(0, 0), (Cell{' ', 0x07}));            // nothing wrapped to row 0
}

TEST(VideoMemoryTest, CursorAndBellAloneAreChanges) {
  VideoMemory video;
  VideoMemory::Snapshot snapshot;
  video.take_changes(snapshot);
  video.set_cursor(79, 24);
  ASSERT_TRUE(video.take_changes(snapshot));
  EXPECT_EQ(snapshot.dirty_rows, 0u);
  EXPECT_EQ(snapshot.cursor_column, 79);
  EXPECT_EQ(snapshot.cursor_row, 24);
  video.ring_bell();
  video.ring_bell();
  ASSERT_TRUE(video.take_changes(snapshot));
  EXPECT_EQ(snapshot.bells, 2u);
  EXPECT_EQ(snapshot.dirty_rows, 0u);
}

TEST(VideoMemoryTest, WritesThatChangeNothingAreNotChanges) {
  VideoMemory video;
  VideoMemory::Snapshot snapshot;
  video.take_changes(snapshot);
  video.set_cell(0, 0, Cell{' ', 0x07});  // as it already is
  video.set_cursor(0, 0);
  video.set_cell(-1, 0, Cell{'x', 7});  // off the screen
  video.set_cell(80, 0, Cell{'x', 7});
  video.set_cell(0, 25, Cell{'x', 7});
  video.set_cursor(80, 0);
  EXPECT_FALSE(video.take_changes(snapshot));
}

TEST(VideoMemoryTest, ScrollMovesOnlyTheRectangle) {
  VideoMemory video;
  for (int row = 0; row < VideoMemory::kRows; ++row) {
    for (int column = 0; column < VideoMemory::kColumns; ++column) {
      video.set_cell(column, row, Cell{static_cast<std::uint8_t>('A' + row), 0x07});
    }
  }
  VideoMemory::Snapshot snapshot;
  video.take_changes(snapshot);
  video.scroll_up(10, 4, 19, 7, 0x70);
  ASSERT_TRUE(video.take_changes(snapshot));
  EXPECT_EQ(snapshot.dirty_rows, 0xFu << 4);
  EXPECT_EQ(video.cell(10, 4).ch, 'F');
  EXPECT_EQ(video.cell(19, 6).ch, 'H');
  EXPECT_EQ(video.cell(15, 7), (Cell{' ', 0x70}));
  EXPECT_EQ(video.cell(9, 4).ch, 'E');   // left of it
  EXPECT_EQ(video.cell(20, 7).ch, 'H');  // right of it
  EXPECT_EQ(video.cell(10, 8).ch, 'I');  // below it
}

TEST(VideoMemoryTest, ListenerHearsOnceUntilTheReaderTakes) {
  VideoMemory video;
  int calls = 0;
  VideoMemory::Snapshot taken;
  bool take_inside = false;
  video.set_change_listener([&] {
    ++calls;
    // Called without the lock: the reader may take right here.
    if (take_inside) video.take_changes(taken);
  });
  for (int i = 0; i < 100; ++i) video.set_cell(i % 80, i % 25, Cell{'x', 0x07});
  video.ring_bell();
  EXPECT_EQ(calls, 1);
  VideoMemory::Snapshot snapshot;
  video.take_changes(snapshot);
  EXPECT_EQ(calls, 1);
  video.set_cursor(3, 3);
  video.set_cursor(4, 4);
  EXPECT_EQ(calls, 2);

  video.take_changes(snapshot);
  take_inside = true;
  video.set_cell(1, 1, Cell{'y', 0x07});
  EXPECT_EQ(taken.cells[81], (Cell{'y', 0x07}));
  video.set_cell(2, 2, Cell{'z', 0x07});  // taken inside, so heard again
  EXPECT_EQ(calls, 4);
}

TEST(VideoMemoryTest, ReaderOnAnotherThreadEndsWithTheWritersScreen) {
  VideoMemory video;
  std::atomic<bool> done{false};
  VideoMemory::Snapshot shown;
  std::thread display([&] {
    while (!done.load()) video.take_changes(shown);
    video.take_changes(shown);
  });
  for (int i = 0; i < 20000; ++i) {
    video.set_cell(i % 80, (i / 80) % 25, Cell{static_cast<std::uint8_t>(i), 0x07});
    if (i % 500 == 0) video.scroll_up(0, 0, 79, 24, 0x07);
    video.set_cursor(i % 80, (i / 80) % 25);
  }
  done = true;
  display.join();
  for (int row = 0; row < VideoMemory::kRows; ++row) {
    for (int column = 0; column < VideoMemory::kColumns; ++column) {
      ASSERT_EQ(shown.cells[row * 80 + column], video.cell(column, row)) << column << "," << row;
    }
  }
  EXPECT_EQ(shown.cursor_column, 79);
  EXPECT_EQ(shown.cursor_row, (19999 / 80) % 25);
}

}  // namespace
}  // namespace pc
