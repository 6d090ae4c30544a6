// The command executor: a cursor over the line, one small function per
// command letter.
#include "peripherals/modem/command_executor.h"

#include <cctype>
#include <cstdio>

namespace peripherals::modem {

namespace {

// Interprets a command line with a cursor that moves forward only. run() calls command() for one
// command at a time; each handler consumes its own argument, changes the settings directly or
// fills in the outcome, and returns false for an error. The loop ends at the end of the line, at
// the first error, when a command sets an action, or when Z sets stop_.
constexpr const char* kIdentification[] = {
    "2400",
    "000",
    "OK",
    "dialterm built-in modem",
    "telephone network: TCP; dial HOST[:PORT], [IPv6]:PORT or a phonebook number",
};

class Executor {
 public:
  Executor(const std::string& line, ModemSettings& settings) : line_(line), settings_(settings) {}

  CommandOutcome run() {
    // Nothing is rolled back on an error: "E0J" turns echo off, then fails at J. An action ends
    // the loop too, so whatever follows A or O on the line is not read.
    while (pos_ < line_.size() && out_.action == CommandOutcome::Action::kNone) {
      if (!command()) {
        out_.result = ResultCode::kError;
        out_.action = CommandOutcome::Action::kNone;
        return out_;
      }
      if (stop_) break;
    }
    return out_;
  }

 private:
  // Does not check for the end of the line; the caller must have made sure that pos_ is inside it.
  char next() { return static_cast<char>(std::toupper(static_cast<unsigned char>(line_[pos_++]))); }
  bool at_digit() const {
    return pos_ < line_.size() && std::isdigit(static_cast<unsigned char>(line_[pos_]));
  }

  // The decimal argument after a command letter; none reads as 0. Large
  // numbers saturate so that a range check still fails.
  int number() {
    int value = 0;
    while (at_digit()) {
      value = value * 10 + (line_[pos_++] - '0');
      // Clamping at every step also keeps a long run of digits from overflowing the int.
      if (value > 9999) value = 9999;
    }
    return value;
  }

  // A command with a numeric argument in 0..max; target keeps its value
  // when the argument is out of range.
  bool argument(int max, int& target) {
    int value = number();
    if (value > max) return false;
    target = value;
    return true;
  }

  bool flag(bool& target) {
    int value = 0;
    if (!argument(1, value)) return false;
    target = (value == 1);
    return true;
  }

  bool accepted(int max) {
    int value = 0;
    return argument(max, value);
  }

  bool command() {
    char letter = next();
    switch (letter) {
      case 'A': return finish(CommandOutcome::Action::kAnswer);
      case 'D': return dial();
      case 'E': return flag(settings_.echo);
      case 'H': return hook();
      case 'I': return identify();
      case 'L': return argument(3, settings_.speaker_volume);
      case 'M': return argument(3, settings_.speaker_mode);
      // The argument is checked first, so "O2" fails without setting the action; O0 and O1 act
      // alike.
      case 'O': return accepted(1) && finish(CommandOutcome::Action::kOnline);
      case 'Q': return flag(settings_.quiet);
      case 'S': return select_register();
      // "=" and "?" are commands of their own that use the register selected last, so "S7=70?"
      // writes 70 and then shows 070. Before any S on the line, that is register 0.
      case '=': return write_register();
      case '?': return read_register();
      case 'V': return flag(settings_.verbose);
      case 'X': return argument(4, settings_.result_level);
      case 'Z': return reset(true);
      case '&': return ampersand();
      default: return false;
    }
  }

  bool ampersand() {
    // A lone "&" at the end of the line is an error, and next() must not read past the end.
    if (pos_ >= line_.size()) return false;
    char letter = next();
    int value = 0;
    switch (letter) {
      case 'C': return flag(settings_.dcd_follows_carrier);
      case 'D':
        if (!argument(3, value)) return false;
        // The range check above keeps the cast within 0 to 3.
        settings_.dtr_mode = static_cast<DtrMode>(value);
        return true;
      case 'F': return accepted(0) && reset(false);
      case 'K': return argument(9, settings_.flow_control);
      case 'V': return accepted(0) && show_settings();
      case 'W': return accepted(1);  // nothing is kept between runs
      default: return false;
    }
  }

  bool finish(CommandOutcome::Action action) {
    out_.action = action;
    return true;
  }

  // D takes the rest of the line as its dial string.
  bool dial() {
    // With nothing after D this is an empty string, which is still handed back as kDial.
    std::string rest = line_.substr(pos_);
    pos_ = line_.size();
    if (!rest.empty() && (rest[0] == 'L' || rest[0] == 'l')) {
      return finish(CommandOutcome::Action::kDialLast);
    }
    // "DT5551234;" gives the dial string "T5551234" with stay_in_command set.
    if (!rest.empty() && rest.back() == ';') {
      rest.pop_back();
      out_.stay_in_command = true;
    }
    out_.dial_string = rest;
    return finish(CommandOutcome::Action::kDial);
  }

  bool hook() {
    int value = 0;
    if (!argument(1, value)) return false;
    // H1 is accepted but changes nothing.
    if (value == 0) out_.hang_up = true;
    return true;
  }

  bool identify() {
    int value = 0;
    // The limit is the last index of kIdentification and must change with that table.
    if (!argument(4, value)) return false;
    add_info(kIdentification[value]);
    return true;
  }

  // Z also hangs up and ends the line; &F only resets.
  bool reset(bool hang_up) {
    if (hang_up) {
      // Checked before anything changes, so "Z2" is an error that leaves both the settings and the
      // call alone. After a good Z the rest of the line is skipped, whereas "&FE0" resets and then
      // turns echo off.
      if (!accepted(1)) return false;
      out_.hang_up = true;
      stop_ = true;
    }
    settings_.reset();
    return true;
  }

  // "Sn" selects register n; "=v" and "?" then act on it ("S7=70", "S7?").
  bool select_register() {
    int n = number();
    // An unknown number fails here and leaves the earlier selection in place.
    if (!is_known_register(n)) return false;
    register_ = n;
    return true;
  }

  bool write_register() {
    int value = number();
    // Registers are single bytes. "=" without digits writes 0.
    if (value > 255) return false;
    settings_.s[register_] = static_cast<std::uint8_t>(value);
    return true;
  }

  bool read_register() {
    char text[8];
    std::snprintf(text, sizeof text, "%03d", settings_.s[register_]);
    add_info(text);
    return true;
  }

  bool show_settings() {
    char text[160];
    std::snprintf(text, sizeof text, "E%d L%d M%d Q%d V%d X%d &C%d &D%d &K%d", settings_.echo,
                  settings_.speaker_volume, settings_.speaker_mode, settings_.quiet,
                  settings_.verbose, settings_.result_level, settings_.dcd_follows_carrier,
                  static_cast<int>(settings_.dtr_mode), settings_.flow_control);
    add_info(text);
    std::string registers;
    for (int n = 0; n < kRegisterCount; ++n) {
      if (!is_known_register(n)) continue;
      char one[12];
      std::snprintf(one, sizeof one, "S%02d:%03d", n, settings_.s[n]);
      // S08, when listed, starts a new line; the other registers are separated by spaces.
      if (!registers.empty()) registers += (n == 8) ? '\n' : ' ';
      registers += one;
    }
    add_info(registers);
    return true;
  }

  void add_info(const std::string& text) {
    if (!out_.info.empty()) out_.info += '\n';
    out_.info += text;
  }

  const std::string& line_;
  ModemSettings& settings_;
  std::size_t pos_ = 0;
  int register_ = 0;
  bool stop_ = false;
  CommandOutcome out_;
};

}  // namespace

CommandOutcome execute_command_line(const std::string& line, ModemSettings& settings) {
  return Executor(line, settings).run();
}

}  // namespace peripherals::modem
