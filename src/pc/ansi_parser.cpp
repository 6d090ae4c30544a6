// The escape sequence parser: a state machine over single bytes.
#include "pc/ansi_parser.h"

#include "dos/conio.h"

namespace pc {
namespace {

using namespace code;

constexpr std::uint8_t kShiftOut = 0x0E;  // ends a piece of ANSI music
constexpr std::uint8_t kCancel = 0x18;
constexpr std::uint8_t kSubstitute = 0x1A;

bool is_intermediate(std::uint8_t b) { return b >= 0x20 && b <= 0x2F; }
bool is_parameter(std::uint8_t b) { return b >= 0x30 && b <= 0x3F; }
bool is_final(std::uint8_t b) { return b >= 0x40 && b <= 0x7E; }
bool is_marker(std::uint8_t b) { return b >= '<' && b <= '?'; }

// A control code other than ESC, CAN and SUB: inside a control sequence it
// acts as it would outside, and the sequence goes on (ECMA-48).
bool is_executed_control(std::uint8_t b) {
  return b < 0x20 && b != kEscape && b != kCancel && b != kSubstitute;
}

}  // namespace

void AnsiParser::feed(std::uint8_t byte, AnsiSink& sink) {
  switch (state_) {
    case State::kGround:
      if (byte == kEscape) {
        start_escape();
      } else {
        sink.text(byte);
      }
      break;
    case State::kEscape: escape_byte(byte, sink); break;
    case State::kEscapeIntermediate: escape_intermediate_byte(byte, sink); break;
    case State::kControlParams:
    case State::kControlIntermediate: control_byte(byte, sink); break;
    case State::kString: string_byte(byte, sink); break;
    case State::kMusic: music_byte(byte); break;
  }
}

void AnsiParser::start_escape() {
  state_ = State::kEscape;
  length_ = 1;
  dropped_ = false;
}

void AnsiParser::count_byte() {
  // The count stops one past the limit: a sequence that never ends (ESC [
  // and then ';' for ever) must not run it over.
  if (length_ > kMaxLength) return;
  if (++length_ > kMaxLength) dropped_ = true;
}

void AnsiParser::abandon(std::uint8_t byte, AnsiSink& sink) {
  state_ = State::kGround;
  sink.text(byte);
}

void AnsiParser::escape_byte(std::uint8_t byte, AnsiSink& sink) {
  count_byte();
  switch (byte) {
    case '[':
      state_ = State::kControlParams;
      sequence_ = AnsiSequence{};
      in_sub_param_ = false;
      return;
    case ']':
    case 'P':  // DCS
    case 'X':  // SOS
    case '^':  // PM
    case '_':  // APC
      state_ = State::kString;
      osc_ = byte == ']';
      return;
    case kEscape: start_escape(); return;
  }
  if (is_intermediate(byte)) {
    state_ = State::kEscapeIntermediate;
  } else if (byte >= 0x30 && byte <= 0x7E) {
    state_ = State::kGround;
    if (!dropped_) sink.escape(static_cast<char>(byte));
  } else {
    abandon(byte, sink);
  }
}

void AnsiParser::escape_intermediate_byte(std::uint8_t byte, AnsiSink& sink) {
  count_byte();
  if (byte == kEscape) {
    start_escape();
  } else if (is_intermediate(byte)) {
    // Collected and forgotten: every sequence with intermediates (charset
    // selections and the like) does nothing here.
  } else if (byte >= 0x30 && byte <= 0x7E) {
    state_ = State::kGround;
  } else {
    abandon(byte, sink);
  }
}

void AnsiParser::control_byte(std::uint8_t byte, AnsiSink& sink) {
  if (is_executed_control(byte)) {
    sink.text(byte);
    return;
  }
  count_byte();
  if (byte == kEscape) {
    start_escape();
  } else if (is_parameter(byte)) {
    // Parameters after an intermediate byte are malformed.
    if (state_ == State::kControlIntermediate) {
      dropped_ = true;
    } else {
      parameter_byte(byte);
    }
  } else if (is_intermediate(byte)) {
    sequence_.has_intermediates = true;
    state_ = State::kControlIntermediate;
  } else if (is_final(byte)) {
    final_byte(byte, sink);
  } else {
    abandon(byte, sink);
  }
}

void AnsiParser::parameter_byte(std::uint8_t byte) {
  AnsiSequence& s = sequence_;
  if (is_marker(byte)) {
    // A private marker only leads the parameters.
    if (s.count == 0 && s.marker == 0) {
      s.marker = static_cast<char>(byte);
    } else {
      dropped_ = true;
    }
    return;
  }
  if (s.count == 0) s.count = 1;  // the first parameter, maybe empty
  int& value = s.params[s.count - 1];
  if (byte == ';') {
    if (s.count == AnsiSequence::kMaxParams) {
      dropped_ = true;
      return;
    }
    ++s.count;
    in_sub_param_ = false;
  } else if (byte == ':') {
    s.sub[s.count - 1] = true;
    in_sub_param_ = true;
  } else if (!in_sub_param_ && !dropped_) {
    value = value * 10 + (byte - '0');
    if (value > kMaxParam) dropped_ = true;
  }
}

void AnsiParser::final_byte(std::uint8_t byte, AnsiSink& sink) {
  state_ = State::kGround;
  if (dropped_) return;
  sequence_.final = static_cast<char>(byte);
  const bool bare = sequence_.count == 0 && sequence_.marker == 0 && !sequence_.has_intermediates;
  if ((byte == 'N' || byte == '|') && bare) {
    // ANSI music follows, up to SO. A bare ESC [ M is the delete of a line.
    state_ = State::kMusic;
    return;
  }
  sink.control(sequence_);
}

void AnsiParser::string_byte(std::uint8_t byte, AnsiSink& sink) {
  // Nothing of a string is kept, so it may be of any length; every byte up
  // to the terminator is part of it, CP437 characters included.
  if (byte == kEscape) {
    start_escape();  // ESC \ is the terminator; any other ESC ends it too
  } else if (byte == kBell && osc_) {
    state_ = State::kGround;
  } else if (byte == kCancel || byte == kSubstitute) {
    abandon(byte, sink);
  }
}

void AnsiParser::music_byte(std::uint8_t byte) {
  // Like a string, nothing of it is kept; an ESC ends it too, so a lost SO
  // costs the text up to the next sequence and no more.
  if (byte == kShiftOut) {
    state_ = State::kGround;
  } else if (byte == kEscape) {
    start_escape();
  }
}

}  // namespace pc
