// Video memory: initial content, dirty rows, the change listener, and a
// display reading while the CPU writes.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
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

TEST(VideoMemoryTest, ListenerIsCalledOnceAtTheFirstChangeAfterTheReaderAsks) {
  VideoMemory video;
  int calls = 0;
  VideoMemory::Snapshot taken;
  bool take_inside = false;
  video.set_change_listener([&] {
    ++calls;
    // Called with nothing held: the reader may take right here.
    if (take_inside) video.take_changes(taken);
  });
  VideoMemory::Snapshot snapshot;
  video.take_changes(snapshot);
  video.set_cell(0, 0, Cell{'w', 0x07});
  EXPECT_EQ(calls, 0);  // nobody asked
  EXPECT_FALSE(video.listen_for_changes(snapshot))
      << "a change since the take is not slept through";

  video.take_changes(snapshot);
  ASSERT_TRUE(video.listen_for_changes(snapshot));
  for (int i = 0; i < 100; ++i) video.set_cell(i % 80, i % 25, Cell{'x', 0x07});
  video.ring_bell();
  EXPECT_EQ(calls, 1);
  video.take_changes(snapshot);
  ASSERT_TRUE(video.listen_for_changes(snapshot));
  video.set_cursor(3, 3);
  video.set_cursor(4, 4);
  EXPECT_EQ(calls, 2);

  video.take_changes(snapshot);
  ASSERT_TRUE(video.listen_for_changes(snapshot));
  take_inside = true;
  video.set_cell(1, 1, Cell{'y', 0x07});
  EXPECT_EQ(taken.cells[81], (Cell{'y', 0x07}));
  video.set_cell(2, 2, Cell{'z', 0x07});
  EXPECT_EQ(calls, 3);
  EXPECT_FALSE(video.listen_for_changes(taken)) << "z came after the take inside";
}

// Each reader keeps its own place: a second snapshot gets everything once,
// whatever the first one has taken.
TEST(VideoMemoryTest, EachSnapshotTakesWhatItHasNotSeen) {
  VideoMemory video;
  VideoMemory::Snapshot first;
  video.take_changes(first);
  video.set_cell(5, 5, Cell{'q', 0x1E});
  VideoMemory::Snapshot second;
  ASSERT_TRUE(video.take_changes(second));
  EXPECT_EQ(second.dirty_rows, kAllRows);
  ASSERT_TRUE(video.take_changes(first));
  EXPECT_EQ(first.dirty_rows, 1u << 5);
  EXPECT_EQ(first.cells[5 * 80 + 5], (Cell{'q', 0x1E}));
  EXPECT_FALSE(video.take_changes(second));
}

TEST(VideoMemoryTest, ReaderOnAnotherThreadEndsWithTheWritersScreen) {
  VideoMemory video;
  const Cell last{'!', 0x4F};  // the writer's last change, in no other cell
  VideoMemory::Snapshot shown;
  // As the display does: take while there is news, else ask to be called and
  // sleep until it is; only the listener wakes it, so a call it missed shows
  // as a reader that never sees the last change.
  std::mutex mutex;
  std::condition_variable called;
  bool woken = false;
  video.set_change_listener([&] {
    std::lock_guard lock(mutex);
    woken = true;
    called.notify_one();
  });
  bool missed_a_call = false;
  std::thread display([&] {
    while (shown.cells[0] != last) {
      if (video.take_changes(shown) || !video.listen_for_changes(shown)) continue;
      std::unique_lock lock(mutex);
      // Not a timing: a bound on a wait that must end at the next change.
      if (!called.wait_for(lock, std::chrono::seconds(20), [&] { return woken; })) {
        missed_a_call = true;
        return;
      }
      woken = false;
    }
    // Everything written before the last change is in the next take.
    video.take_changes(shown);
  });
  for (int i = 0; i < 20000; ++i) {
    video.set_cell(i % 80, (i / 80) % 25, Cell{static_cast<std::uint8_t>(i), 0x07});
    if (i % 500 == 0) video.scroll_up(0, 0, 79, 24, 0x07);
    video.set_cursor(i % 80, (i / 80) % 25);
  }
  video.set_cell(0, 0, last);
  display.join();
  ASSERT_FALSE(missed_a_call);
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
