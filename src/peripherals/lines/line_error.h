// A line that cannot be opened at power-on. The message names the device and
// the reason, ready to be the one line on standard error.
#pragma once
#include <stdexcept>
#include <string>
#include <string_view>

namespace peripherals {

struct LineError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// "cannot <action> <what>: <reason>", and the remedy when the reason is EACCES
// and there is one.
LineError system_error(const std::string& action, const std::string& what, int error_number,
                       std::string_view eacces_remedy = {});

}  // namespace peripherals
