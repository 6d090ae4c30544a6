// Error lines for lines that cannot be opened.
#include "peripherals/lines/line_error.h"

#include <cctype>
#include <cerrno>
#include <cstring>

namespace peripherals {

// Returns a LineError for the caller to throw; the remedy is added for EACCES alone, so ENOENT
// gives just the reason.
LineError system_error(const std::string& action, const std::string& what, int error_number,
                       std::string_view eacces_remedy) {
  std::string reason = std::strerror(error_number);
  // The cast keeps a negative char out of tolower, which takes unsigned char values.
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  if (error_number == EACCES && !eacces_remedy.empty()) {
    reason += " (";
    reason += eacces_remedy;
    reason += ")";
  }
  return LineError("cannot " + action + " " + what + ": " + reason);
}

}  // namespace peripherals
