// The machine options: what each UART base port is wired to and how the PC
// paces its lines, parsed once at power-on from the command line.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "peripherals/modem/modem_options.h"
#include "peripherals/transfer/transfer_options.h"

namespace peripherals {

// What one base port is wired to.
struct LineSpec {
  enum class Kind { kNone, kDevice, kTcp, kPty, kModem };
  Kind kind = Kind::kNone;
  std::string path;  // kDevice: the device; kPty: the symlink to make, or empty
  std::string host;  // kTcp
  std::uint16_t tcp_port = 0;
  bool operator==(const LineSpec&) const = default;
};

// One wired base port, with the name the user gave it ("COM2").
struct PortWiring {
  std::string name;
  std::uint16_t base_port = 0;
  LineSpec line;
  bool operator==(const PortWiring&) const = default;
};

struct Options {
  enum class Action { kRun, kList, kHelp, kVersion, kError };
  Action action = Action::kRun;
  // kHelp, kVersion: what to print on standard output; kError: the one line
  // for standard error.
  std::string message;
  std::vector<PortWiring> ports;  // COM1, COM2, COM4 in that order
  bool pace = true;
  std::uint32_t pace_bps = 0;  // --pace BPS: the wire's rate whatever the program sets
  bool ansi = false;           // --ansi: the console's ANSI driver
  bool ice = false;            // --ice: bit 7 starts as a bright background
  modem::ModemOptions modem;   // the built-in modem, wherever it is wired
  std::string capture;         // --capture FILE: every byte of every line, or empty
  transfer::TransferOptions transfer;  // file transfers; directories made absolute
};

// A LINE argument: a device path, tcp:HOST:PORT, pty[:LINK], modem or none. Returns
// false with the reason in error when it is none of them.
bool parse_line(const std::string& text, LineSpec& line, std::string& error);

// argv[0] is the program name and is not looked at.
Options parse_options(int argc, const char* const* argv);

}  // namespace peripherals
