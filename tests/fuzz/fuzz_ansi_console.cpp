// The console's ANSI driver on random bytes in a window of any size: nothing
// is ever written outside the window, the cursor never leaves it, and every
// answer to a query is one of the three replies the driver knows.
//
// Input: four bytes that choose the window (left, width, top, height, each
// taken modulo what fits), then the console's character output.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "pc/console.h"
#include "pc/video_memory.h"

namespace {

constexpr pc::Cell kOutside{0xFE, 0x4F};

bool is_reply(const std::string& r) {
  if (r == "\x1b[0n" || r == "\x1b[?1;0c") return true;
  int row = 0, column = 0;
  char end = 0;
  return std::sscanf(r.c_str(), "\x1b[%d;%d%c", &row, &column, &end) == 3 && end == 'R';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const int left = 1 + data[0] % pc::VideoMemory::kColumns;
  const int right = left + data[1] % (pc::VideoMemory::kColumns - left + 1);
  const int top = 1 + data[2] % pc::VideoMemory::kRows;
  const int bottom = top + data[3] % (pc::VideoMemory::kRows - top + 1);
  const int width = right - left + 1;
  const int height = bottom - top + 1;

  pc::VideoMemory video;
  video.fill(0, 0, pc::VideoMemory::kColumns - 1, pc::VideoMemory::kRows - 1, kOutside);
  pc::Console console(video);
  std::string reply;
  bool bad_reply = false;
  console.load_ansi_driver([&](const std::uint8_t* bytes, std::size_t n) {
    reply.assign(reinterpret_cast<const char*>(bytes), n);
    if (!is_reply(reply)) bad_reply = true;
  });
  console.textattr(0x70);
  console.window(left, top, right, bottom);

  for (std::size_t i = 4; i < size; ++i) {
    console.putch(data[i]);
    if (console.wherex() < 1 || console.wherex() > width || console.wherey() < 1 ||
        console.wherey() > height || bad_reply) {
      std::abort();
    }
  }
  for (int row = 0; row < pc::VideoMemory::kRows; ++row) {
    for (int column = 0; column < pc::VideoMemory::kColumns; ++column) {
      const bool inside =
          column >= left - 1 && column <= right - 1 && row >= top - 1 && row <= bottom - 1;
      if (!inside && !(video.cell(column, row) == kOutside)) std::abort();
    }
  }
  pc::VideoMemory::Snapshot snapshot;
  video.take_changes(snapshot);
  if (snapshot.cursor_column < left - 1 || snapshot.cursor_column > right - 1 ||
      snapshot.cursor_row < top - 1 || snapshot.cursor_row > bottom - 1) {
    std::abort();
  }
  return 0;
}
