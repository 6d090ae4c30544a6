// Reads terminfo capabilities without taking a terminal.
#include "peripherals/e2e/display_terminfo.h"

#include <curses.h>
#include <fcntl.h>
#include <term.h>
#include <unistd.h>

#include <stdexcept>

namespace peripherals::testing {

// Looks the names up through ncurses' global cur_term, which setupterm() replaces; the previous
// terminal is put back before returning, so a caller's own curses state survives.
std::map<std::string, std::string> terminfo_strings(const std::string& term,
                                                    const std::vector<std::string>& names) {
  const int null_fd = open("/dev/null", O_WRONLY);
  int error = 0;
  TERMINAL* previous = cur_term;
  const bool found = setupterm(term.c_str(), null_fd, &error) == OK;
  close(null_fd);
  if (!found) throw std::runtime_error("no terminfo entry for " + term);
  std::map<std::string, std::string> strings;
  std::string missing;
  for (const std::string& name : names) {
    const char* value = tigetstr(name.c_str());
    // tigetstr() gives null for an absent capability and -1 for a name that is not a string
    // capability.
    if (value == nullptr || value == reinterpret_cast<const char*>(-1)) {
      missing = name;
      break;
    }
    strings[name] = value;
  }
  // set_curterm() returns the entry loaded here, which is then freed; a missing name is thrown
  // only after this.
  del_curterm(set_curterm(previous));
  if (!missing.empty()) throw std::runtime_error(term + " has no " + missing);
  return strings;
}

}  // namespace peripherals::testing
