// Looks a terminal type up in the terminfo database.
#include "peripherals/display/terminfo_check.h"

#include <curses.h>
#include <term.h>

namespace peripherals {

std::optional<std::string> terminal_type_problem(const std::string& term, int fd) {
  int error = 0;
  if (setupterm(term.c_str(), fd, &error) != OK) {
    if (error == 0) return "unknown terminal type \"" + term + "\" (is its terminfo entry installed?)";
    return "no terminfo database found";
  }
  del_curterm(cur_term);
  return std::nullopt;
}

}  // namespace peripherals
