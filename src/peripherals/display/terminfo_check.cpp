// Looks a terminal type up in the terminfo database.
#include "peripherals/display/terminfo_check.h"

#include <curses.h>
#include <term.h>

namespace peripherals {
namespace {

constexpr const char* kRemedy = "set TERM to your terminal's type, e.g. xterm-256color";

bool has_string(const char* name) {
  const char* value = tigetstr(name);
  // tigetstr gives (char*)-1 for a name that is not a string capability.
  return value != nullptr && value != reinterpret_cast<const char*>(-1);
}

}  // namespace

std::optional<std::string> terminal_type_problem(const std::string& term, int fd) {
  int error = 0;
  if (setupterm(term.c_str(), fd, &error) != OK) {
    if (error == 0)
      return "unknown terminal type \"" + term + "\" (is its terminfo entry installed?)";
    return "no terminfo database found";
  }
  // The screen is drawn by moving the cursor to each changed cell: a
  // terminal that cannot (TERM=dumb, a printing terminal) shows garbage.
  const bool addressable = has_string("cup");
  del_curterm(cur_term);
  if (!addressable) return "TERM=" + term + " has no cursor addressing (" + kRemedy + ")";
  return std::nullopt;
}

}  // namespace peripherals
