// The structure of escape sequences in a stream of code page 437 text: which
// bytes are text, which make up a control sequence (ESC [ ... final), an
// escape sequence (ESC intermediates final), a string (OSC, DCS, SOS, PM,
// APC up to its terminator) or a piece of ANSI music (ESC [ N or ESC [ |,
// then the music up to SO), and where each ends. What a sequence means is
// the driver's business.
//
// Bytes 0x80-0xFF are always characters, never C1 controls: outside a
// string they end any sequence they interrupt and are text. A control code
// inside a control sequence is handled as text and the sequence goes on;
// any other byte that cannot continue a sequence ends it and is handled as
// text; an ESC starts a new one. Nothing is stored beyond one sequence's parameters, so no
// input can overflow anything.
#pragma once
#include <cstdint>

namespace pc {

struct AnsiSequence {
  static constexpr int kMaxParams = 16;  // a sequence with more is dropped

  char final = 0;
  // '<', '=', '>' or '?' when the parameters start with one; 0 otherwise.
  char marker = 0;
  bool has_intermediates = false;
  // Parameters as given; a missing one is 0. A parameter with sub-parameters
  // (38:5:208) keeps only its first part and is marked in sub.
  int count = 0;
  int params[kMaxParams] = {};
  bool sub[kMaxParams] = {};
  // The parameter at i, or 0 past the end.
  int param(int i) const { return i < count ? params[i] : 0; }
};

class AnsiSink {
 public:
  virtual ~AnsiSink() = default;
  // A byte outside every sequence: a character or a control code.
  virtual void text(std::uint8_t byte) = 0;
  // A complete control sequence (ESC [ ... final).
  virtual void control(const AnsiSequence& sequence) = 0;
  // A complete escape sequence without intermediates (ESC 7, ESC c, ...).
  virtual void escape(char final) = 0;
};

class AnsiParser {
 public:
  // A control or escape sequence longer than this, from its ESC, is dropped:
  // the rest of it up to its final byte is consumed and it does nothing.
  static constexpr int kMaxLength = 64;
  // A parameter above this is absurd on a 80 x 25 screen; its sequence is
  // dropped the same way.
  static constexpr int kMaxParam = 9999;

  void feed(std::uint8_t byte, AnsiSink& sink);
  // The bytes of the sequence under way counted against kMaxLength, from its
  // ESC; the count stops at kMaxLength + 1, however long the sequence goes on.
  int counted_length() const { return length_; }

 private:
  enum class State {
    kGround,
    kEscape,
    kEscapeIntermediate,
    kControlParams,
    kControlIntermediate,
    kString,  // OSC, DCS, SOS, PM, APC
    kMusic,
  };

  void start_escape();
  void escape_byte(std::uint8_t byte, AnsiSink& sink);
  void escape_intermediate_byte(std::uint8_t byte, AnsiSink& sink);
  void control_byte(std::uint8_t byte, AnsiSink& sink);
  void parameter_byte(std::uint8_t byte);
  void final_byte(std::uint8_t byte, AnsiSink& sink);
  void string_byte(std::uint8_t byte, AnsiSink& sink);
  void music_byte(std::uint8_t byte);
  // Ends the sequence; the byte that could not continue it is text.
  void abandon(std::uint8_t byte, AnsiSink& sink);
  // Counts a byte of the sequence against kMaxLength.
  void count_byte();

  State state_ = State::kGround;
  AnsiSequence sequence_;
  int length_ = 0;
  bool dropped_ = false;       // too long or absurd: consumed, but does nothing
  bool in_sub_param_ = false;  // after a ':' of the current parameter
  bool osc_ = false;           // the string may also end at BEL
};

}  // namespace pc
