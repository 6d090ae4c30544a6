// Machine options on the command line (CLI11), parsed into a plain struct so
// that every good and bad command line can be tested without a machine.
#include "peripherals/options.h"

#include <CLI/CLI.hpp>

#include <charconv>
#include <exception>
#include <optional>
#include <filesystem>
#include <system_error>

#include "pc/machine.h"

namespace peripherals {
namespace {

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

// What the UART's clock can give, from the slowest teleprinter rate.
constexpr unsigned kMinPaceBps = 50;
constexpr unsigned kMaxPaceBps = 115200;

struct Pace {
  bool paced;
  std::uint32_t bps;  // 0: the programmed rate
};

std::optional<Pace> parse_pace(const std::string& text) {
  if (text == "uart") return Pace{true, 0};
  if (text == "none") return Pace{false, 0};
  unsigned bps = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), bps);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() || bps < kMinPaceBps ||
      bps > kMaxPaceBps) {
    return std::nullopt;
  }
  return Pace{true, bps};
}

bool starts_with_word(const std::string& text, std::string_view word) {
  return text.compare(0, word.size(), word) == 0 &&
         (text.size() == word.size() || text[word.size()] == ':');
}

bool parse_tcp(const std::string& text, LineSpec& line, std::string& error) {
  error = "expected tcp:HOST:PORT, got \"" + text + "\"";
  if (text.size() <= 4) return false;
  std::string rest = text.substr(4);
  std::string host;
  std::string port;
  if (rest.front() == '[') {  // [IPv6 address]:PORT
    auto close = rest.find(']');
    if (close == std::string::npos || close + 1 >= rest.size() || rest[close + 1] != ':') return false;
    host = rest.substr(1, close - 1);
    port = rest.substr(close + 2);
  } else {
    auto colon = rest.find(':');
    if (colon == std::string::npos || rest.find(':', colon + 1) != std::string::npos) return false;
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
  }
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
  std::error_code error;
  fs::path path = fs::absolute(line.path, error);
  if (error) path = line.path;
  if (line.kind == LineSpec::Kind::kDevice) {
    fs::path real = fs::weakly_canonical(path, error);
    if (!error) return real.string();
  }
  return path.lexically_normal().string();
}

Options error_options(const std::string& message) {
  Options options;
  options.action = Options::Action::kError;
  options.message = "dialterm: " + message + " (see dialterm --help)";
  return options;
}

}  // namespace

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

Options parse_options(int argc, const char* const* argv) {
  struct Port {
    const char* name;
    const char* option;
    std::uint16_t base;
    std::string text;
    const char* help;
  };
  // COM3 shares COM1's UART in the program's port table, so it has no option.
  Port ports[] = {
      {"COM1", "--com1", pc::Machine::kCom1Base, "none", "LINE at base port 0x3F8 (Comm Port 1 and 3)"},
      {"COM2", "--com2", pc::Machine::kCom2Base, "modem", "LINE at base port 0x2F8 (Comm Port 2, the default)"},
      {"COM4", "--com4", pc::Machine::kCom4Base, "none", "LINE at base port 0x2E8 (Comm Port 4)"}};
  std::string pace = "uart";
  bool list = false;

  CLI::App app{"A full-screen serial communications terminal on a virtual PC.", "dialterm"};
  app.set_version_flag("--version", kVersion);
  for (Port& port : ports) {
    app.add_option(port.option, port.text, port.help)->type_name("LINE")->capture_default_str();
  }
  app.add_option("--pace", pace,
                 "uart: characters move at the programmed baud rate; BPS (e.g. 38400): at that "
                 "rate, whatever the program programs; none: as fast as the program takes them")
      ->type_name("uart|none|BPS")
      ->capture_default_str();
  bool ansi = false;
  app.add_flag("--ansi", ansi,
               "The console interprets ANSI escape sequences (colours, cursor, erasing) and "
               "answers the host's queries");
  app.add_flag("--list", list, "List the serial devices found and exit");
  std::vector<std::string> phonebook;
  bool modem_raw = false;
  std::string listen;
  app.add_option("--phonebook", phonebook,
                 "The built-in modem dials HOST:PORT for ATDT NUMBER (repeatable)")
      ->type_name("NUMBER=HOST:PORT");
  app.add_flag("--modem-raw", modem_raw, "The built-in modem's calls are raw TCP, without telnet");
  CLI::Option* listen_option =
      app.add_option("--listen", listen,
                     "Callers on [ADDR:]PORT (ADDR 127.0.0.1 by default) ring the built-in modem")
          ->type_name("[ADDR:]PORT");
  std::string capture;
  CLI::Option* capture_option =
      app.add_option("--capture", capture,
                     "Write every byte crossing the lines, both ways, with time and port, to FILE")
          ->type_name("FILE");
  app.footer(std::string(kLineHelp) + "\n" + kKeysHelp);

  try {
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

  Options options;
  options.action = list ? Options::Action::kList : Options::Action::kRun;
  const std::optional<Pace> pacing = parse_pace(pace);
  if (!pacing) {
    return error_options("--pace: expected uart, none or a rate of " + std::to_string(kMinPaceBps) +
                         "-" + std::to_string(kMaxPaceBps) + " bits per second, got \"" + pace +
                         "\"");
  }
  options.pace = pacing->paced;
  options.pace_bps = pacing->bps;
  options.ansi = ansi;
  // The page the host draws on is 22 rows; without the driver the host's
  // idea of the screen stays as it always was.
  if (ansi) options.modem.telnet_rows = kPageRows;
  for (const std::string& entry : phonebook) {
    auto parsed = modem::parse_phonebook_entry(entry);
    if (!parsed) return error_options("--phonebook: expected NUMBER=HOST:PORT, got \"" + entry + "\"");
    options.modem.phonebook[parsed->first] = parsed->second;
  }
  options.modem.raw = modem_raw;
  if (capture_option->count() > 0 && capture.empty()) return error_options("--capture: empty FILE");
  options.capture = capture;
  if (listen_option->count() > 0) {
    auto address = modem::parse_listen_address(listen);
    if (!address) return error_options("--listen: expected [ADDR:]PORT, got \"" + listen + "\"");
    options.modem.listen = *address;
  }
  for (const Port& port : ports) {
    PortWiring wiring{port.name, port.base, {}};
    std::string error;
    if (!parse_line(port.text, wiring.line, error)) {
      return error_options(std::string(port.option) + ": " + error);
    }
    for (const PortWiring& other : options.ports) {
      if (wiring.line.kind != LineSpec::Kind::kTcp && !wiring.line.path.empty() &&
          other.line.kind == wiring.line.kind &&
          same_file_key(other.line) == same_file_key(wiring.line)) {
        return error_options(other.name + " and " + wiring.name + " both use " +
                             other.line.path);
      }
    }
    options.ports.push_back(wiring);
  }
  return options;
}

}  // namespace peripherals
