// Error lines for lines that cannot be opened.
#include "peripherals/line_error.h"

#include <cctype>
#include <cstring>

namespace peripherals {

// Returns, rather than throws, a LineError built from strerror's text and the first remedy whose
// errno matches.
LineError system_error(const std::string& action, const std::string& what, int error_number,
                       std::initializer_list<Remedy> remedies) {
  std::string reason = std::strerror(error_number);
  // Lowered because it follows a colon; tolower takes unsigned char values, so a negative char
  // must be cast first.
  if (!reason.empty())
    reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  for (const Remedy& remedy : remedies) {
    if (remedy.error_number != error_number) continue;
    reason += " (";
    reason += remedy.text;
    reason += ")";
    // Later remedies for the same errno are ignored.
    break;
  }
  return LineError("cannot " + action + " " + what + ": " + reason);
}

}  // namespace peripherals
