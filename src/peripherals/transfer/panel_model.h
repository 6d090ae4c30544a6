// What the transfer panel shows: a title, lines of text, a bar and an input
// field, as the desk last set them. The display draws it; video memory is
// never written.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace peripherals::transfer {

struct PanelModel {
  static constexpr int kMaxLines = 12;
  static constexpr int kWidth = 60;  // inside the frame

  bool shown = false;
  std::string title;
  std::vector<std::string> lines;  // at most kMaxLines, each cut to kWidth
  int bar_line = -1;               // the line drawn as a bar instead of text; -1 for none
  int bar_permille = 0;            // how much of the bar is full
  bool input = false;              // the last line is being typed: a cursor at its end
  std::uint64_t version = 0;       // changes with every change of the above
};

}  // namespace peripherals::transfer
