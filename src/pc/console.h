// The DOS console over video memory: the active window, the cursor in it and
// the current colours, with the text output rules of conio.
#pragma once
#include "pc/video_memory.h"

namespace pc {

class Console {
 public:
  explicit Console(VideoMemory& video);
  // (operations: filled in with the console implementation)

 private:
  VideoMemory& video_;
};

}  // namespace pc
