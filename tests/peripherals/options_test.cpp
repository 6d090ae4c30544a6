// Machine options: good command lines and what they wire, bad ones and the
// one line they report.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "peripherals/options.h"

namespace peripherals {
namespace {

using Kind = LineSpec::Kind;

// The program name goes in front because parse_options takes a main-style argument list whose
// first entry is not an option. The pointers are gathered only after that insert, which may move
// the strings, and they point into `args`, so they stay valid until the call returns. No null
// pointer ends the array; the count alone bounds it.
Options parse(std::vector<std::string> args) {
  args.insert(args.begin(), "dialterm");
  std::vector<const char*> argv;
  for (const std::string& arg : args) argv.push_back(arg.c_str());
  return parse_options(static_cast<int>(argv.size()), argv.data());
}

// The fields are kind, path, host and TCP port, as the device and tcp: rows below fill them. A
// value-initialised spec is a port with nothing attached, so `--com2 none` has to compare equal to
// it.
const LineSpec kNone{};
// An empty path means a pty without a link, which is why several ports may use this same value at
// once.
const LineSpec kPty{Kind::kPty, "", "", 0};
const LineSpec kModem{Kind::kModem, "", "", 0};

TEST(Options, DefaultsWireOnlyTheModemAtTheSecondPort) {
  Options options = parse({});
  EXPECT_EQ(options.action, Options::Action::kRun);
  EXPECT_TRUE(options.pace);
  // Whole vectors are compared, so an extra port or another order fails too. The table test below
  // relies on this order when it reads COM1, COM2 and COM4 at indexes 0, 1 and 2.
  std::vector<PortWiring> expected = {
      {"COM1", 0x3F8, kNone}, {"COM2", 0x2F8, kModem}, {"COM4", 0x2E8, kNone}};
  EXPECT_EQ(options.ports, expected);
}

// Each row states the line of all three ports, not just the one its options name, so it also shows
// that the other ports keep their defaults: `--com1 /dev/ttyUSB0` still leaves the modem on COM2.
TEST(Options, LinesAndPacing) {
  struct Case {
    std::vector<std::string> args;
    LineSpec com1, com2, com4;
    bool pace;
  };
  // Values may follow an option as the next argument or after `=`. The brackets in
  // `tcp:[::1]:2323` only set the address apart from the port, so the host is stored as `::1` and
  // the port as 2323. A word that is no keyword and has no prefix, like `ttyS1`, is kept as a
  // device path just as written.
  const Case cases[] = {
      {{"--com1", "/dev/ttyUSB0"}, {Kind::kDevice, "/dev/ttyUSB0", "", 0}, kModem, kNone, true},
      {{"--com2", "tcp:bbs.example.org:23"},
       kNone,
       {Kind::kTcp, "", "bbs.example.org", 23},
       kNone,
       true},
      {{"--com2=tcp:[::1]:2323"}, kNone, {Kind::kTcp, "", "::1", 2323}, kNone, true},
      {{"--com2", "none", "--com4", "pty:/tmp/com4"},
       kNone,
       kNone,
       {Kind::kPty, "/tmp/com4", "", 0},
       true},
      {{"--com1", "pty:/tmp/a", "--com2", "pty:/tmp/b"},
       {Kind::kPty, "/tmp/a", "", 0},
       {Kind::kPty, "/tmp/b", "", 0},
       kNone,
       true},
      {{"--com1", "pty", "--com2", "pty", "--com4", "pty"},
       kPty,
       kPty,
       kPty,
       true},  // no links: nothing shared
      {{"--pace", "none"}, kNone, kModem, kNone, false},
      {{"--com2", "none", "--com1", "modem"}, kModem, kNone, kNone, true},
      {{"--pace=uart", "--com2", "ttyS1"}, kNone, {Kind::kDevice, "ttyS1", "", 0}, kNone, true},
  };
  for (const Case& c : cases) {
    Options options = parse(c.args);
    // Several rows begin with the same option, so the trace narrows a failure down but may not
    // single out its row.
    SCOPED_TRACE(c.args.front());
    ASSERT_EQ(options.action, Options::Action::kRun) << options.message;
    // This has to be fatal, since the next lines index the vector.
    ASSERT_EQ(options.ports.size(), 3u);
    EXPECT_EQ(options.ports[0].line, c.com1);
    EXPECT_EQ(options.ports[1].line, c.com2);
    EXPECT_EQ(options.ports[2].line, c.com4);
    EXPECT_EQ(options.pace, c.pace);
  }
}

TEST(Options, BadCommandLinesGiveOneLineNamingTheProblem) {
  struct Case {
    std::vector<std::string> args;
    std::string contains;
  };
  // Ports 0 and 65536 lie just outside 1-65535, and `23x` has a valid start but a bad end.
  // `tcp:::1:23` is an IPv6 host without brackets, refused where the bracketed form is accepted. A
  // clash names the two ports in port order and shows the path in its plain spelling, so
  // `/dev//ttyS0` is reported as `/dev/ttyS0`. `/etc/passwd` exists but is not a directory, so
  // existence alone is not enough for `--upload-dir`.
  const Case cases[] = {
      {{"--com2", "tcp:host"}, "--com2: expected tcp:HOST:PORT, got \"tcp:host\""},
      {{"--com2", "tcp:host:0"}, "tcp:HOST:PORT"},
      {{"--com2", "tcp:host:65536"}, "tcp:HOST:PORT"},
      {{"--com2", "tcp:host:23x"}, "tcp:HOST:PORT"},
      {{"--com2", "tcp::23"}, "tcp:HOST:PORT"},
      {{"--com1", "tcp"}, "--com1: expected tcp:HOST:PORT"},
      {{"--com4", "tcp:::1:23"}, "--com4: expected tcp:HOST:PORT"},
      {{"--com4", "pty:"}, "--com4: pty:LINK needs a path"},
      {{"--com1", ""}, "--com1: empty LINE"},
      {{"--com1", "/dev/ttyS0", "--com4", "/dev/ttyS0"}, "COM1 and COM4 both use /dev/ttyS0"},
      {{"--com1", "pty:/tmp/x", "--com2", "pty:/tmp/x"}, "COM1 and COM2 both use /tmp/x"},
      // One file however its path is spelled.
      {{"--com1", "/dev/ttyS0", "--com2", "/dev//ttyS0"}, "COM1 and COM2 both use /dev/ttyS0"},
      {{"--com1", "pty:/tmp/d/x", "--com4", "pty:/tmp/d//./x"}, "COM1 and COM4 both use /tmp/d/x"},
      {{"--com2", "pty:x", "--com4", "pty:./x"}, "COM2 and COM4 both use x"},
      {{"--capture", ""}, "--capture: empty FILE"},
      {{"--listen", ""}, "--listen: expected [ADDR:]PORT, got \"\""},
      {{"--pace", "fast"}, "--pace"},
      {{"--com3", "pty"}, "--com3"},
      {{"--com2"}, "--com2"},
      {{"extra"}, "extra"},
      {{"--phonebook", "5550100"}, "--phonebook: expected NUMBER=HOST:PORT, got \"5550100\""},
      {{"--listen", "here:there"}, "--listen: expected [ADDR:]PORT, got \"here:there\""},
      {{"--transfer", "sometimes"}, "--transfer: expected auto, manual or off"},
      {{"--overwrite", "yes"}, "--overwrite: expected rename, skip or replace"},
      {{"--transfer-pace", "fast"}, "--transfer-pace: expected line or full"},
      {{"--download-dir", "/nonexistent/dir"}, "--download-dir: no directory \"/nonexistent/dir\""},
      {{"--upload-dir", "/etc/passwd"}, "--upload-dir: no directory \"/etc/passwd\""},
  };
  for (const Case& c : cases) {
    Options options = parse(c.args);
    SCOPED_TRACE(c.args.front());
    EXPECT_EQ(options.action, Options::Action::kError);
    EXPECT_NE(options.message.find(c.contains), std::string::npos) << options.message;
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // check.
    EXPECT_EQ(options.message.rfind("dialterm: ", 0), 0u) << options.message;
    // Not even a trailing newline is allowed here, unlike the version text, which ends with one.
    EXPECT_EQ(options.message.find('\n'), std::string::npos) << options.message;
  }
}

// A repeated `--phonebook` adds an entry instead of replacing the last, and an entry may leave out
// its port, as the second does. A bare `--listen 2424` gets the loopback address.
TEST(Options, TheBuiltInModemsOwnOptions) {
  Options options = parse({"--phonebook", "5550100=bbs.example.org:2323", "--phonebook",
                           "5550199=127.0.0.1", "--modem-raw", "--listen", "2424"});
  ASSERT_EQ(options.action, Options::Action::kRun) << options.message;
  EXPECT_TRUE(options.modem.raw);
  // Fatal, because the next line dereferences the optional.
  ASSERT_TRUE(options.modem.listen.has_value());
  // The outer parentheses keep the macro from splitting its arguments at the comma inside the
  // braces.
  EXPECT_EQ(*options.modem.listen, (modem::ListenAddress{"127.0.0.1", 2424}));
  EXPECT_EQ(options.modem.phonebook.size(), 2u);

  Options plain = parse({});
  EXPECT_FALSE(plain.modem.raw);
  EXPECT_FALSE(plain.modem.listen.has_value());
  EXPECT_TRUE(plain.modem.phonebook.empty());
}

TEST(Options, PaceTakesAFixedRateAndAnsiLoadsTheDriver) {
  Options plain = parse({});
  // Zero means that no fixed rate was given. `--pace none` also leaves it at zero, so only `pace`
  // tells the two apart.
  EXPECT_EQ(plain.pace_bps, 0u);
  EXPECT_FALSE(plain.ansi);
  EXPECT_EQ(plain.modem.telnet, (modem::TelnetTerminal{.rows = 25, .ansi = false}));

  // Only the first element names its type; the others convert to it. Deduction turns the literal
  // into a `const char*`, so texts of different lengths fit in one list.
  for (auto [text, bps] : {std::pair{"38400", 38400u}, {"300", 300u}, {"115200", 115200u}}) {
    Options options = parse({"--pace", text});
    ASSERT_EQ(options.action, Options::Action::kRun) << options.message;
    EXPECT_TRUE(options.pace);
    EXPECT_EQ(options.pace_bps, bps);
  }
  EXPECT_EQ(parse({"--pace", "none"}).pace_bps, 0u);

  Options ansi = parse({"--ansi", "--pace=9600"});
  ASSERT_EQ(ansi.action, Options::Action::kRun) << ansi.message;
  EXPECT_TRUE(ansi.ansi);
  EXPECT_EQ(ansi.pace_bps, 9600u);
  // The page the host draws on, and a terminal type that asks for escape codes.
  EXPECT_EQ(ansi.modem.telnet, (modem::TelnetTerminal{.rows = 22, .ansi = true}));
  EXPECT_FALSE(ansi.ice);

  Options ice = parse({"--ansi", "--ice"});
  ASSERT_EQ(ice.action, Options::Action::kRun) << ice.message;
  EXPECT_TRUE(ice.ice);
  Options alone = parse({"--ice"});  // iCE colours are the ANSI driver's
  EXPECT_EQ(alone.action, Options::Action::kError);
  EXPECT_NE(alone.message.find("--ice: only with --ansi"), std::string::npos) << alone.message;

  // 299 and 115201 are one step outside the range at either end. `96OO` ends in two letters O, and
  // `0x2580` shows that only decimal is read. 99999999999 does not fit in 32 bits, so it must be
  // refused rather than wrapped into some other rate.
  for (const char* bad : {"299", "50", "115201", "96OO", "-9600", "", "0x2580", "99999999999"}) {
    Options options = parse({"--pace", bad});
    EXPECT_EQ(options.action, Options::Action::kError) << bad;
    EXPECT_NE(
        options.message.find("--pace: expected uart, none or a rate of 300-115200 bits per second"),
        std::string::npos)
        << options.message;
  }
}

TEST(Options, FileTransfers) {
  using transfer::TransferOptions;
  const Options plain = parse({});
  EXPECT_EQ(plain.transfer.mode, TransferOptions::Mode::kAuto);
  EXPECT_EQ(plain.transfer.overwrite, TransferOptions::Overwrite::kRename);
  EXPECT_TRUE(plain.transfer.line_pace);
  // The directories are absolute, so the panel says where a file went.
  EXPECT_EQ(plain.transfer.download_dir, std::filesystem::current_path().string());
  // The modem's telnet setting follows the transfer mode: it is on with the default mode and off
  // with `--transfer off`, checked at the end of this test.
  EXPECT_TRUE(plain.modem.telnet_binary);

  const Options given = parse({"--transfer", "manual", "--download-dir", "/tmp/", "--upload-dir",
                               "/", "--overwrite", "skip", "--transfer-pace", "full"});
  ASSERT_EQ(given.action, Options::Action::kRun) << given.message;
  EXPECT_EQ(given.transfer.mode, TransferOptions::Mode::kManual);
  // The trailing slash of `/tmp/` is dropped, but `/` below stays whole, since without its slash
  // nothing would be left of the path.
  EXPECT_EQ(given.transfer.download_dir, "/tmp");
  EXPECT_EQ(given.transfer.upload_dir, "/");
  EXPECT_EQ(given.transfer.overwrite, TransferOptions::Overwrite::kSkip);
  EXPECT_FALSE(given.transfer.line_pace);

  // Off leaves the lines and the modem's telnet as they were.
  const Options off = parse({"--transfer", "off"});
  EXPECT_EQ(off.transfer.mode, TransferOptions::Mode::kOff);
  EXPECT_FALSE(off.modem.telnet_binary);
}

TEST(Options, CaptureNamesItsFile) {
  EXPECT_EQ(parse({"--capture", "/tmp/line.txt"}).capture, "/tmp/line.txt");
  // Empty can stand for no capture because an explicit empty name is refused as an error.
  EXPECT_EQ(parse({}).capture, "");
  EXPECT_EQ(parse({"--capture"}).action, Options::Action::kError);
}

TEST(Options, HelpVersionAndList) {
  Options help = parse({"--help"});
  EXPECT_EQ(help.action, Options::Action::kHelp);
  // Only fragments are looked for, so the help may be reworded as long as these spellings stay in
  // it.
  for (const char* text :
       {"--com1", "--com2", "--com4", "--pace", "--list", "--version", "tcp:HOST:PORT", "pty:LINK",
        "Esc followed quickly by 1-9 or 0 gives F1-F10"}) {
    EXPECT_NE(help.message.find(text), std::string::npos) << text;
  }
  Options version = parse({"--version"});
  EXPECT_EQ(version.action, Options::Action::kVersion);
  // DIALTERM_VERSION is joined to its neighbours by the compiler, so it has to be defined as a
  // string literal.
  EXPECT_EQ(version.message, "dialterm " DIALTERM_VERSION "\n");
  EXPECT_EQ(parse({"--list"}).action, Options::Action::kList);
}

}  // namespace
}  // namespace peripherals
