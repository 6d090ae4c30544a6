// The console's ANSI driver: escape sequences in the console's character
// output move the cursor, erase, insert and delete, and colour the text
// inside the active window, the way DOS's ANSI console driver and the BBS
// terminals of its time did; TAB goes to the next of every eighth column;
// autowrap can be turned off, and iCE colours on (in video memory, which
// says what bit 7 means); queries are answered through a reply hook.
//
// Each window (by its rectangle) keeps its own parser, host colours, saved
// cursor and autowrap, so a sequence or colour begun in the page is not
// disturbed by the program writing in the input line meanwhile. A window's host
// colours are in effect from the moment the program selects the window, and
// again after each SGR; while the program draws with colours it set itself
// (textcolor, textbackground, textattr) they rest.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

#include "pc/ansi_parser.h"
#include "pc/ansi_rendition.h"

namespace pc {

class Console;
class VideoMemory;

// A window in 0-based screen coordinates, corners included.
struct WindowRect {
  int left = 0, top = 0, right = 0, bottom = 0;
  bool operator==(const WindowRect&) const = default;
};

class AnsiDriver final : private AnsiSink {
 public:
  // Bytes the console answers a query with (a cursor position report, a
  // status report, device attributes), for the host.
  using Reply = std::function<void(const std::uint8_t* data, std::size_t size)>;
  // Windows remembered at once; selecting one more forgets the one selected
  // longest ago, with its pending sequence, colours and saved cursor.
  static constexpr int kWindows = 8;

  AnsiDriver(Console& console, VideoMemory& video, Reply reply);

  // One byte of the console's character output.
  void put(std::uint8_t byte);
  // The console's window was selected (also the same one again).
  void window_selected();
  // The program set its own colours.
  void colors_set() { host_colors_in_effect_ = false; }
  // The attribute a written or blanked cell takes, given the program's.
  std::uint8_t attribute(std::uint8_t own) const;

 private:
  struct Context {
    WindowRect rect;
    bool used = false;
    std::uint64_t last_selected = 0;
    AnsiParser parser;
    AnsiRendition rendition;
    int saved_x = 1;
    int saved_y = 1;
    bool autowrap = true;  // off: a character in the last column leaves the cursor there
  };

  void text(std::uint8_t byte) override;
  void control(const AnsiSequence& sequence) override;
  void escape(char final) override;

  Context& active() { return contexts_[active_]; }
  const Context& active() const { return contexts_[active_]; }
  void cursor_to(int x, int y);  // clamped to the window
  void save_cursor();
  void restore_cursor();
  void erase_display(int mode);
  void erase_line(int mode);
  // Cells x1..x2 of window row y, in the colours in effect.
  void blank(int y, int x1, int x2);
  void insert_cells(int n);
  void delete_cells(int n);
  void insert_lines(int n);
  void delete_lines(int n);
  void copy_row(int from_y, int to_y);
  void set_mode(const AnsiSequence& sequence);  // ESC [ ? n h, ESC [ ? n l
  void report(const AnsiSequence& sequence);
  void send(const char* text);

  Console& console_;
  VideoMemory& video_;
  Reply reply_;
  std::array<Context, kWindows> contexts_;
  int active_ = 0;
  std::uint64_t selections_ = 0;
  bool host_colors_in_effect_ = true;
};

}  // namespace pc
