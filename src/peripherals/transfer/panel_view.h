// The transfer panel drawn over a copy of the PC's screen: a double-line box
// in the program's colours (light grey on blue), its title in the top edge,
// the lines, the bar. The copy is what the display draws while the panel is
// up; video memory itself is never written.
#pragma once
#include "pc/video_memory.h"
#include "peripherals/transfer/panel_model.h"

namespace peripherals::transfer {

// Draws model over screen (which is then all to be drawn again).
void draw_panel(const PanelModel& model, pc::VideoMemory::Snapshot& screen);

}  // namespace peripherals::transfer
