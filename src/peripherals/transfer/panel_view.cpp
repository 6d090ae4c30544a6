// The panel's box, in code page 437's double-line characters.
#include "peripherals/transfer/panel_view.h"

#include <algorithm>
#include <string>

namespace peripherals::transfer {
namespace {

constexpr std::uint8_t kTopLeft = 0xC9, kTopRight = 0xBB, kBottomLeft = 0xC8, kBottomRight = 0xBC,
                       kHorizontal = 0xCD, kVertical = 0xBA;
constexpr std::uint8_t kFull = 0xDB, kLight = 0xB0;
constexpr std::uint8_t kText = 0x17;   // light grey on blue
constexpr std::uint8_t kTitle = 0x1F;  // white on blue

using pc::VideoMemory;

void put(VideoMemory::Snapshot& screen, int column, int row, std::uint8_t ch, std::uint8_t attr) {
  if (column < 0 || row < 0 || column >= VideoMemory::kColumns || row >= VideoMemory::kRows) return;
  screen.cells[static_cast<std::size_t>(row * VideoMemory::kColumns + column)] = pc::Cell{ch, attr};
}

void text(VideoMemory::Snapshot& screen, int column, int row, const std::string& line,
          std::uint8_t attr) {
  for (std::size_t i = 0; i < line.size(); ++i)
    put(screen, column + static_cast<int>(i), row, static_cast<std::uint8_t>(line[i]), attr);
}

}  // namespace

void draw_panel(const PanelModel& model, VideoMemory::Snapshot& screen) {
  screen.dirty_rows = (1u << VideoMemory::kRows) - 1;
  if (!model.shown) return;
  const int inner = PanelModel::kWidth + 2;  // a space each side
  const int width = inner + 2;
  const int lines =
      static_cast<int>(std::min<std::size_t>(model.lines.size(), PanelModel::kMaxLines));
  const int body = 1 + lines + 1;
  const int height = body + 2;
  const int left = (VideoMemory::kColumns - width) / 2;
  const int top = std::max(0, (VideoMemory::kRows - 1 - height) / 2);
  for (int row = top; row < top + height; ++row) {
    for (int column = left; column < left + width; ++column) put(screen, column, row, ' ', kText);
  }
  for (int column = left + 1; column < left + width - 1; ++column) {
    put(screen, column, top, kHorizontal, kText);
    put(screen, column, top + height - 1, kHorizontal, kText);
  }
  for (int row = top + 1; row < top + height - 1; ++row) {
    put(screen, left, row, kVertical, kText);
    put(screen, left + width - 1, row, kVertical, kText);
  }
  put(screen, left, top, kTopLeft, kText);
  put(screen, left + width - 1, top, kTopRight, kText);
  put(screen, left, top + height - 1, kBottomLeft, kText);
  put(screen, left + width - 1, top + height - 1, kBottomRight, kText);
  if (!model.title.empty()) {
    const std::string title = " " + model.title + " ";
    text(screen, left + (width - static_cast<int>(title.size())) / 2, top, title, kTitle);
  }
  int row = top + 2;
  for (int i = 0; i < lines; ++i, ++row) {
    if (i == model.bar_line) {
      const int filled = PanelModel::kWidth * std::clamp(model.bar_permille, 0, 1000) / 1000;
      for (int j = 0; j < PanelModel::kWidth; ++j)
        put(screen, left + 2 + j, row, j < filled ? kFull : kLight, kTitle);
      continue;
    }
    text(screen, left + 2, row, model.lines[static_cast<std::size_t>(i)], kText);
  }
  if (model.input && lines > 0) {
    screen.cursor_row = row - 1;
    screen.cursor_column =
        left + 2 + static_cast<int>(model.lines[static_cast<std::size_t>(lines - 1)].size());
  }
}

}  // namespace peripherals::transfer
