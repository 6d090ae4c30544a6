// Machine options on the command line (CLI11), parsed into a plain struct so
// that every good and bad command line can be tested without a machine.
#include "peripherals/options.h"

#include <CLI/CLI.hpp>

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>

#include "pc/machine.h"

namespace peripherals {
namespace {

// Turns argv into an Options struct in two stages. CLI11 first writes the raw text of each option
// into a Given, driven by the kRows table; then the take_ functions check that text and fill their
// parts of Options. A take_ function returns an empty string for success or the message to show,
// and the first message ends the work. Problems come back as an Options whose action is kError, so
// a caller looks at the action before using the other fields.
constexpr const char* kVersion = "dialterm " DIALTERM_VERSION;
constexpr int kPageRows = 22;

constexpr const char* kLineHelp =
    "LINE is a serial device path (/dev/ttyUSB0), tcp:HOST:PORT (a raw TCP\n"
    "connection, like a null-modem cable to a socket), pty or pty:LINK (a\n"
    "pseudo-terminal whose path is printed at start, symlinked at LINK), modem\n"
    "(the built-in Hayes modem, dialling HOST[:PORT] over TCP: ATDT bbs.example.org:23;\n"
    "the default of --com2) or none (no UART at that port).\n";

constexpr const char* kKeysHelp =
    "Keys: Esc followed quickly by 1-9 or 0 gives F1-F10, for terminals that\n"
    "keep F1 or F10 for themselves. Esc alone is still Esc.\n";

constexpr const char* kTransferHelp =
    "File transfers (lrzsz): a host's sz or rz starts a ZMODEM transfer by\n"
    "itself; Alt-D receives and Alt-U sends with ZMODEM, YMODEM or XMODEM; Esc\n"
    "in the transfer panel cancels.\n";

// From the slowest modem rate: there the longest character the program can
// ask for (8 data bits, parity and 2 stop bits) takes 40 ms, the wait that
// send_string makes after each byte, so the transmit ring never fills. Below
// it, two long lines sent back to back would fill it, and AsyncOut waits for
// room without calling the PC, where the CPU would wait for ever (the
// handler that makes room runs on the CPU itself).
constexpr unsigned kMinPaceBps = 300;
constexpr unsigned kMaxPaceBps = 115200;

// A checked --pace value. With paced false, bps is 0 as well, so the flag and not the rate tells
// "none" from "uart".
struct Pace {
  bool paced;
  std::uint32_t bps;  // 0: the programmed rate
};

std::optional<Pace> parse_pace(const std::string& text) {
  if (text == "uart") return Pace{true, 0};
  if (text == "none") return Pace{false, 0};
  unsigned bps = 0;
  // The whole text must be a plain decimal number: "38400" passes, while "38400x" stops before the
  // end, "-300" has no digits where from_chars looks for them, and a number too large for unsigned
  // sets ec. The range test then refuses 299 and 115201.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bps);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || bps < kMinPaceBps ||
      bps > kMaxPaceBps) {
    return std::nullopt;
  }
  return Pace{true, bps};
}

// True for the word alone or followed by a colon, so "tcp" and "tcp:host:23" match but "tcpfoo"
// does not and is left to be taken as a device path.
bool starts_with_word(const std::string& text, std::string_view word) {
  return text.compare(0, word.size(), word) == 0 &&
         (text.size() == word.size() || text[word.size()] == ':');
}

bool parse_tcp(const std::string& text, LineSpec& line, std::string& error) {
  // Set before any check so that each early return false carries it. It stays set on success too,
  // so callers must go by the return value and not by whether error is empty.
  error = "expected tcp:HOST:PORT, got \"" + text + "\"";
  // Refuses "tcp" and "tcp:" alike. Past this point rest has at least one character, which
  // rest.front() below relies on.
  if (text.size() <= 4) return false;
  std::string rest = text.substr(4);
  std::string host;
  std::string port;
  if (rest.front() == '[') {  // [IPv6 address]:PORT
    auto close = rest.find(']');
    // The bracket must be closed and followed directly by a colon. For "[::1]:23" close is 4, so
    // the host is the 3 characters from index 1, "::1", and the port starts at index 6, "23".
    if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
      return false;
    host = rest.substr(1, close - 1);
    port = rest.substr(close + 2);
  } else {
    auto colon = rest.find(':');
    // Without brackets exactly one colon is allowed. An address such as "::1:23" is refused, since
    // nothing says which colon begins the port.
    if (colon == std::string::npos || rest.find(':', colon + 1) != std::string::npos) return false;
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
  // Parsed into an unsigned wider than a port, so that 65536 is seen and refused instead of
  // wrapping to 0 in the cast below. Only digits are taken, so a service name such as "telnet"
  // fails.
  unsigned number = 0;
  auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), number);
  if (host.empty() || port.empty() || ec != std::errc() || end != port.data() + port.size() ||
      number == 0 || number > 65535) {
    return false;
  }
  line = LineSpec{LineSpec::Kind::kTcp, "", host, static_cast<std::uint16_t>(number)};
  return true;
}

// The file a path names, spelled one way: "/dev//ttyS0" and "/dev/ttyS0" are
// one device, "dir/./x" and "dir//x" one link. A device's path is followed
// through symlinks too (/dev/serial/by-id/...); a pty link is the link itself.
std::string same_file_key(const LineSpec& line) {
  namespace fs = std::filesystem;
  // The error_code overloads keep a filesystem failure from throwing: the key then falls back to
  // the path as given, normalised by its text alone.
  std::error_code error;
  fs::path path = fs::absolute(line.path, error);
  if (error) path = line.path;
  if (line.kind == LineSpec::Kind::kDevice) {
    // The weak form also accepts a path whose last parts do not exist, so a device that is not
    // plugged in still gets a key.
    fs::path real = fs::weakly_canonical(path, error);
    if (!error) return real.string();
  }
  return path.lexically_normal().string();
}

// What the command line gave, before it is checked.
struct Given {
  // These initialisers are the real defaults. add_row has CLI11 read them for --help, so changing
  // one here changes the help text with it.
  std::string com1 = "none";
  std::string com2 = "modem";
  std::string com4 = "none";
  std::string pace = "uart";
  bool ansi = false;
  bool ice = false;
  bool list = false;
  std::vector<std::string> phonebook;
  bool modem_raw = false;
  std::string listen;
  // Tells an option given with an empty value from one not given at all, since the string is empty
  // in both cases. parse_options fills it from CLI11's count after the parse, as it does
  // capture_given.
  bool listen_given = false;
  std::string capture;
  bool capture_given = false;
  std::string download_dir = ".";
  std::string upload_dir = ".";
  std::string transfer = "auto";
  std::string overwrite = "rename";
  std::string transfer_pace = "line";
};

// One option as --help lists it, in this order, and where its value goes:
// a flag, a value, or a repeatable value.
struct Row {
  const char* name;
  const char* type_name;  // nullptr for a flag
  bool shows_default;
  const char* help;
  // Pointers to members let the table be constant and apply to whichever Given is being filled. A
  // row must set exactly one of the three: add_row tests flag, then value, and otherwise uses
  // values without a check.
  bool Given::*flag = nullptr;
  std::string Given::*value = nullptr;
  std::vector<std::string> Given::*values = nullptr;
};

// The initialisers are positional, so the nullptrs before a member pointer choose its kind: none
// for a flag, one for a single value, two for a repeatable one as in --phonebook. A new row needs
// its field in Given and a take_ function that reads it.
const Row kRows[] = {
    {"--com1", "LINE", true, "LINE at base port 0x3F8 (Comm Port 1 and 3)", nullptr, &Given::com1},
    {"--com2", "LINE", true, "LINE at base port 0x2F8 (Comm Port 2, the default)", nullptr,
     &Given::com2},
    {"--com4", "LINE", true, "LINE at base port 0x2E8 (Comm Port 4)", nullptr, &Given::com4},
    {"--pace", "uart|none|BPS", true,
     "uart: characters move at the programmed baud rate; BPS (e.g. 38400): at that "
     "rate, whatever the program programs; none: as fast as the program takes them",
     nullptr, &Given::pace},
    {"--ansi", nullptr, false,
     "The console interprets ANSI escape sequences (colours, cursor, erasing) and "
     "answers the host's queries",
     &Given::ansi},
    {"--ice", nullptr, false,
     "With --ansi: the host's blink bit starts as a bright background (iCE colours)", &Given::ice},
    {"--list", nullptr, false, "List the serial devices found and exit", &Given::list},
    {"--phonebook", "NUMBER=HOST:PORT", false,
     "The built-in modem dials HOST:PORT for ATDT NUMBER (repeatable)", nullptr, nullptr,
     &Given::phonebook},
    {"--modem-raw", nullptr, false, "The built-in modem's calls are raw TCP, without telnet",
     &Given::modem_raw},
    {"--listen", "[ADDR:]PORT", false,
     "Callers on [ADDR:]PORT (ADDR 127.0.0.1 by default) ring the built-in modem", nullptr,
     &Given::listen},
    {"--capture", "FILE", false,
     "Write every byte crossing the lines, both ways, with time and port, to FILE", nullptr,
     &Given::capture},
    {"--transfer", "auto|manual|off", true,
     "auto: a host's ZMODEM start begins a file transfer, and Alt-D and Alt-U do; "
     "manual: only the keys; off: no transfers, every line untouched",
     nullptr, &Given::transfer},
    {"--download-dir", "DIR", true, "Received files go into DIR", nullptr, &Given::download_dir},
    {"--upload-dir", "DIR", true, "Names to send are relative to DIR", nullptr, &Given::upload_dir},
    {"--overwrite", "rename|skip|replace", true,
     "A received file whose name exists: saved under a new name, skipped, or written over", nullptr,
     &Given::overwrite},
    {"--transfer-pace", "line|full", true,
     "line: a transfer moves at the line's rate when --pace paces it; full: as fast as "
     "the line goes",
     nullptr, &Given::transfer_pace},
};

// CLI11 keeps references to the fields of given and writes them during the parse, so given must
// outlive that call.
void add_row(CLI::App& app, const Row& row, Given& given) {
  if (row.flag) {
    app.add_flag(row.name, given.*row.flag, row.help);
    return;
  }
  CLI::Option* option = row.value ? app.add_option(row.name, given.*row.value, row.help)
                                  : app.add_option(row.name, given.*row.values, row.help);
  option->type_name(row.type_name);
  // Records the field's value at this moment as the default shown, so it must run before the parse
  // changes it.
  if (row.shows_default) option->capture_default_str();
}

// The ports in the order they are wired; COM3 shares COM1's UART in the
// program's port table, so it has no option.
struct Port {
  const char* name;
  const char* option;
  std::uint16_t base;
  std::string Given::*text;
};
// take_ports walks this table in order, which also fixes the order of options.ports and which port
// an error about a shared line names first.
const Port kPorts[] = {{"COM1", "--com1", pc::Machine::kCom1Base, &Given::com1},
                       {"COM2", "--com2", pc::Machine::kCom2Base, &Given::com2},
                       {"COM4", "--com4", pc::Machine::kCom4Base, &Given::com4}};

// Each take_ function fills its part of options from what was given, or
// returns why it cannot.
std::string take_pace(const Given& given, Options& options) {
  const std::optional<Pace> pacing = parse_pace(given.pace);
  if (!pacing) {
    return "--pace: expected uart, none or a rate of " + std::to_string(kMinPaceBps) + "-" +
           std::to_string(kMaxPaceBps) + " bits per second, got \"" + given.pace + "\"";
  }
  options.pace = pacing->paced;
  // A rate of 0 goes through unchanged and still means the programmed rate when pace is true.
  options.pace_bps = pacing->bps;
  options.ansi = given.ansi;
  if (given.ice && !given.ansi) return "--ice: only with --ansi";
  options.ice = given.ice;
  // The page the host draws on is 22 rows; without the driver the host's
  // idea of the screen stays as it always was, and escape codes are text.
  if (given.ansi) options.modem.telnet = {.rows = kPageRows, .ansi = true};
  return {};
}

std::string take_modem_and_capture(const Given& given, Options& options) {
  for (const std::string& entry : given.phonebook) {
    auto parsed = modem::parse_phonebook_entry(entry);
    if (!parsed) return "--phonebook: expected NUMBER=HOST:PORT, got \"" + entry + "\"";
    // A number given twice keeps its last entry.
    options.modem.phonebook[parsed->first] = parsed->second;
  }
  options.modem.raw = given.modem_raw;
  // Without --capture the string is empty and means no capture, so an explicit empty name must be
  // refused here or it would pass for that.
  if (given.capture_given && given.capture.empty()) return "--capture: empty FILE";
  options.capture = given.capture;
  if (given.listen_given) {
    auto address = modem::parse_listen_address(given.listen);
    if (!address) return "--listen: expected [ADDR:]PORT, got \"" + given.listen + "\"";
    options.modem.listen = *address;
  }
  return {};
}

// A directory option: it must name a directory (the download one writable).
std::string take_directory(const char* option, const std::string& given, bool writable,
                           std::string& out) {
  namespace fs = std::filesystem;
  std::error_code error;
  // is_directory also returns false when the path cannot be examined, so a missing directory, a
  // plain file and an unreachable path all give this message.
  if (given.empty() || !fs::is_directory(given, error))
    return std::string(option) + ": no directory \"" + given + "\"";
  // Search permission is needed to reach files inside, and write permission to create them, which
  // is asked only of the download directory.
  if (::access(given.c_str(), writable ? W_OK | X_OK : X_OK) != 0)
    return std::string(option) + ": cannot use \"" + given + "\": " + std::strerror(errno);
  // Made absolute so that it still names the same place if the working directory changes later.
  // Normalising "/home/me/." leaves "/home/me/", so the trailing slash is taken off next; the size
  // test keeps the root "/" whole.
  out = fs::absolute(given, error).lexically_normal().string();
  if (out.size() > 1 && out.back() == '/') out.pop_back();
  return {};
}

// One of the named choices, or false.
template <typename T>
bool pick(const std::string& given, std::initializer_list<std::pair<const char*, T>> choices,
          T& out) {
  // The match is exact, case included. Without one, out keeps its earlier value.
  for (const auto& [name, value] : choices) {
    if (given != name) continue;
    out = value;
    return true;
  }
  return false;
}

std::string take_transfer(const Given& given, Options& options) {
  using transfer::TransferOptions;
  using Mode = TransferOptions::Mode;
  using Overwrite = TransferOptions::Overwrite;
  // Fills options.transfer in place, so after an error some of its fields are already set.
  // parse_options throws that half-filled struct away.
  TransferOptions& t = options.transfer;
  if (!pick(given.transfer, {{"auto", Mode::kAuto}, {"manual", Mode::kManual}, {"off", Mode::kOff}},
            t.mode))
    return "--transfer: expected auto, manual or off, got \"" + given.transfer + "\"";
  if (!pick(given.overwrite,
            {{"rename", Overwrite::kRename},
             {"skip", Overwrite::kSkip},
             {"replace", Overwrite::kReplace}},
            t.overwrite))
    return "--overwrite: expected rename, skip or replace, got \"" + given.overwrite + "\"";
  if (!pick(given.transfer_pace, {{"line", true}, {"full", false}}, t.line_pace))
    return "--transfer-pace: expected line or full, got \"" + given.transfer_pace + "\"";
  if (std::string error =
          take_directory("--download-dir", given.download_dir, true, t.download_dir);
      !error.empty())
    return error;
  if (std::string error = take_directory("--upload-dir", given.upload_dir, false, t.upload_dir);
      !error.empty())
    return error;
  // Both auto and manual turn this on, since either can start a transfer; only off leaves it
  // false.
  options.modem.telnet_binary = t.mode != TransferOptions::Mode::kOff;
  return {};
}

// Parses each port's LINE and compares it with those already accepted. options.ports must be empty
// on entry, since entries are appended and whatever is there counts as another port.
std::string take_ports(const Given& given, Options& options) {
  for (const Port& port : kPorts) {
    PortWiring wiring{port.name, port.base, {}};
    std::string error;
    if (!parse_line(given.*port.text, wiring.line, error))
      return std::string(port.option) + ": " + error;
    for (const PortWiring& other : options.ports) {
      // Only devices and ptys with a link carry a path, so only they can clash. Several ports may
      // be none, modem or a plain pty, and two may name the same TCP address. With COM1 on
      // /dev/ttyUSB0 and COM2 on /dev//ttyUSB0 the keys agree, and the message shows the path as
      // COM1 spelled it.
      if (wiring.line.kind != LineSpec::Kind::kTcp && !wiring.line.path.empty() &&
          other.line.kind == wiring.line.kind &&
          same_file_key(other.line) == same_file_key(wiring.line)) {
        return other.name + " and " + wiring.name + " both use " + other.line.path;
      }
    }
    options.ports.push_back(wiring);
  }
  return {};
}

// Starts from a fresh Options, so nothing filled in before the error reaches the caller.
Options error_options(const std::string& message) {
  Options options;
  options.action = Options::Action::kError;
  options.message = "dialterm: " + message + " (see dialterm --help)";
  return options;
}

}  // namespace

// Tries the fixed words first and takes any other non-empty text as a device path, without looking
// whether it exists. A mistyped word such as "modme" therefore passes here as a device. On false,
// error says why and line is unchanged.
bool parse_line(const std::string& text, LineSpec& line, std::string& error) {
  if (text == "none") {
    line = LineSpec{};
    return true;
  }
  if (text == "modem") {
    line = LineSpec{LineSpec::Kind::kModem, "", "", 0};
    return true;
  }
  if (starts_with_word(text, "tcp")) return parse_tcp(text, line, error);
  if (starts_with_word(text, "pty")) {
    // starts_with_word has already matched, so a length of 4 can only be "pty:". A length of 3 is
    // plain "pty", which gets an empty path, and "pty:/tmp/x" gets "/tmp/x".
    if (text.size() == 4) {
      error = "pty:LINK needs a path after the colon";
      return false;
    }
    line = LineSpec{LineSpec::Kind::kPty, text.size() > 4 ? text.substr(4) : "", "", 0};
    return true;
  }
  if (text.empty()) {
    error = "empty LINE";
    return false;
  }
  line = LineSpec{LineSpec::Kind::kDevice, text, "", 0};
  return true;
}

// Declares given ahead of app, so the fields that app refers to live longer than it does. Nothing
// is opened here beyond the filesystem checks, and the result carries the text to print for help,
// version and errors.
Options parse_options(int argc, const char* const* argv) {
  Given given;
  CLI::App app{"A full-screen serial communications terminal on a virtual PC.", "dialterm"};
  app.set_version_flag("--version", kVersion);
  for (const Row& row : kRows) add_row(app, row, given);
  app.footer(std::string(kLineHelp) + "\n" + kKeysHelp + "\n" + kTransferHelp);

  try {
    // CLI11 reports help, version and bad input by throwing. The help and version types derive
    // from ParseError, so their handlers must stay ahead of that one or --help would come back as
    // an error.
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    Options options;
    options.action = Options::Action::kHelp;
    options.message = app.help();
    return options;
  } catch (const CLI::CallForVersion& version) {
    Options options;
    options.action = Options::Action::kVersion;
    options.message = std::string(version.what()) + "\n";
    return options;
  } catch (const CLI::ParseError& bad) {
    return error_options(bad.what());
  }
  given.listen_given = app.get_option("--listen")->count() > 0;
  given.capture_given = app.get_option("--capture")->count() > 0;

  Options options;
  options.action = given.list ? Options::Action::kList : Options::Action::kRun;
  // Each step runs only while error is empty, so the user sees the first problem alone, in this
  // order: pace and ANSI, modem and capture, ports, transfers.
  std::string error = take_pace(given, options);
  if (error.empty()) error = take_modem_and_capture(given, options);
  if (error.empty()) error = take_ports(given, options);
  // Listing devices skips the transfer options, so --list works even in a directory that cannot be
  // written, which the default download directory "." would otherwise refuse. The earlier checks
  // still apply to it.
  if (error.empty() && options.action == Options::Action::kRun)
    error = take_transfer(given, options);
  if (!error.empty()) return error_options(error);
  return options;
}

}  // namespace peripherals
