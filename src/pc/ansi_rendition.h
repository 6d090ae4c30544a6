// The colours a host asks for with SGR (ESC [ ... m), kept as changes to the
// window's own colours and turned into the PC's attribute byte. ANSI numbers
// its colours red-first, the PC blue-first, so every colour goes through a
// table: ANSI red 1 is PC red 4, ANSI blue 4 is PC blue 1.
#pragma once
#include <cstdint>
#include <optional>

#include "pc/ansi_parser.h"

namespace pc {

class AnsiRendition {
 public:
  // The PC colour (0-7) of ANSI colour 0-7.
  static std::uint8_t pc_color(int ansi_color);

  // Every parameter of one SGR in turn; one it does not know is ignored.
  void select(const AnsiSequence& sgr);
  // The attribute a cell takes over the window's own attribute.
  std::uint8_t attribute(std::uint8_t own) const;
  bool operator==(const AnsiRendition&) const = default;

 private:
  // Steps over the arguments of 38 and 48 (5;n or 2;r;g;b), which pick
  // colours the PC does not have.
  static int extended_color_arguments(const AnsiSequence& sgr, int i);

  std::optional<std::uint8_t> foreground_;  // PC colour 0-15
  std::optional<std::uint8_t> background_;  // PC colour 0-7
  bool bold_ = false;
  bool blink_ = false;
  bool reverse_ = false;
  bool concealed_ = false;
};

}  // namespace pc
