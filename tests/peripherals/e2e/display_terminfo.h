// Key sequences from the terminfo database, kept apart from tests that use
// the PC's console calls (ncurses' macros would clash with them).
#pragma once
#include <map>
#include <string>
#include <vector>

namespace peripherals::testing {

// The string capabilities of term by name; throws when term or a name is
// unknown.
std::map<std::string, std::string> terminfo_strings(const std::string& term,
                                                    const std::vector<std::string>& names);

}  // namespace peripherals::testing
