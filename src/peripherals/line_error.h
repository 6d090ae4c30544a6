// A line that cannot be opened at power-on. The message names the device and
// the reason, ready to be the one line on standard error.
#pragma once
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

namespace peripherals {

struct LineError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What the user can do about one errno.
struct Remedy {
  int error_number;
  std::string_view text;
};

// "cannot <action> <what>: <reason>", and in brackets the remedy given for
// that reason, if any.
LineError system_error(const std::string& action, const std::string& what, int error_number,
                       std::initializer_list<Remedy> remedies = {});

}  // namespace peripherals
