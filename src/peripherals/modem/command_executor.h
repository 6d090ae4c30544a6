// Carries out one command line (the text after "AT") over the modem's
// settings. Several commands on a line run in order and give one result; the
// first bad one ends the line with ERROR. Commands that need the telephone
// network (D, A, O, H, Z) are handed back as an action for the modem to do.
#pragma once
#include <string>

#include "peripherals/modem/modem_settings.h"
#include "peripherals/modem/result_code.h"

namespace peripherals::modem {

struct CommandOutcome {
  enum class Action { kNone, kDial, kDialLast, kAnswer, kOnline };

  Action action = Action::kNone;
  // With Action::kNone, the line's result.
  ResultCode result = ResultCode::kOk;
  // Information text to show before the result, lines separated by '\n'.
  std::string info;
  // kDial: the dial string after D, as typed (spaces already dropped).
  std::string dial_string;
  // The dial string ended with ';': dial, then stay in command mode.
  bool stay_in_command = false;
  // H0 or Z ran: the call, if any, is to be hung up first.
  bool hang_up = false;
};

CommandOutcome execute_command_line(const std::string& line, ModemSettings& settings);

}  // namespace peripherals::modem
