// The command executor and the result codes it leads to.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "peripherals/modem/command_executor.h"
#include "peripherals/modem/result_code.h"

namespace peripherals::modem {
namespace {

using Action = CommandOutcome::Action;

// The lines are what follows "AT". Refusals sit just past the accepted ranges: X takes 4 but not
// 5, L takes 3 but not 4, a register takes 255 but not 256. The register number with eleven digits
// must be refused, not wrapped into a valid one. One bad command fails the whole line, as J does
// after a good E1.
TEST(ModemCommandExecutor, AcceptsAndRefusesCommands) {
  struct Case {
    std::string line;
    ResultCode result;
  };
  const std::vector<Case> cases = {
      {"", ResultCode::kOk},
      {"E0S7=70S11=55V1X1S0=0", ResultCode::kOk},  // the program's start-up line
      {"e1q0v1x4", ResultCode::kOk},
      {"E", ResultCode::kOk},  // a missing argument reads as 0
      {"E2", ResultCode::kError},
      {"Q2", ResultCode::kError},
      {"V2", ResultCode::kError},
      {"X5", ResultCode::kError},
      {"H2", ResultCode::kError},
      {"I5", ResultCode::kError},
      {"L3M3", ResultCode::kOk},
      {"L4", ResultCode::kError},
      {"&C1&D3&K3&W", ResultCode::kOk},
      {"&C2", ResultCode::kError},
      {"&D4", ResultCode::kError},
      {"&F", ResultCode::kOk},
      {"&", ResultCode::kError},
      {"&Y", ResultCode::kError},
      {"S12=255", ResultCode::kOk},
      {"S12=256", ResultCode::kError},
      {"S25=7", ResultCode::kOk},
      {"S13=1", ResultCode::kError},
      {"S99999999999=1", ResultCode::kError},
      {"B0", ResultCode::kError},
      {"E1J", ResultCode::kError},
      {"+++", ResultCode::kError},
  };
  for (const auto& c : cases) {
    // Fresh settings for each line, since execute_command_line changes them in place.
    ModemSettings settings;
    CommandOutcome out = execute_command_line(c.line, settings);
    EXPECT_EQ(out.result, c.result) << "AT" << c.line;
    EXPECT_EQ(out.action, Action::kNone) << "AT" << c.line;
  }
}

// Commands take effect one by one and are not rolled back. E0, V0 and S7=70 are applied, X9 is out
// of range and stops the line, and Q1 after it is not run.
TEST(ModemCommandExecutor, ChangesSettingsInOrderUpToAnError) {
  ModemSettings settings;
  CommandOutcome out = execute_command_line("E0V0S7=70X9Q1", settings);
  EXPECT_EQ(out.result, ResultCode::kError);
  EXPECT_FALSE(settings.echo);
  EXPECT_FALSE(settings.verbose);
  EXPECT_EQ(settings.s[kCarrierWait], 70);
  EXPECT_EQ(settings.result_level, 4);  // the bad X left it alone
  EXPECT_FALSE(settings.quiet);         // never reached

  // This runs on the settings left by the failed line; an error does not block later lines.
  execute_command_line("&C0&D1", settings);
  EXPECT_FALSE(settings.dcd_follows_carrier);
  EXPECT_EQ(settings.dtr_mode, DtrMode::kCommandMode);
}

TEST(ModemCommandExecutor, ReadsAndSelectsRegisters) {
  ModemSettings settings;
  // A register reads as three decimal digits with leading zeros, so '+', which is 43, gives "043".
  EXPECT_EQ(execute_command_line("S2?", settings).info, "043");
  // Several answers on one line are joined by a newline, which format_info later turns into a line
  // end.
  EXPECT_EQ(execute_command_line("S7=70S7?S12?", settings).info, "070\n050");
  // "Sn" alone selects the register that "=" and "?" then use.
  EXPECT_EQ(execute_command_line("S12=1=2?", settings).info, "002");
  // S12 is kGuardTime: =1 and then =2 are both written to it, so the last value stays.
  EXPECT_EQ(settings.s[kGuardTime], 2);
}

TEST(ModemCommandExecutor, ZAndAmpersandFReallyReset) {
  ModemSettings settings;
  // Everything checked below is first moved off its default; otherwise a reset that did nothing
  // would pass.
  execute_command_line("E0Q1V0X0S2=200S12=1&C0&D0", settings);
  ModemSettings changed = settings;

  CommandOutcome z = execute_command_line("ZE0", settings);
  EXPECT_TRUE(z.hang_up);
  EXPECT_TRUE(settings.echo);  // the rest of the line after Z is not run
  EXPECT_EQ(settings.s, ModemSettings{}.s);
  EXPECT_EQ(settings.result_level, 4);
  EXPECT_TRUE(settings.dcd_follows_carrier);
  EXPECT_EQ(settings.dtr_mode, DtrMode::kHangUp);

  // Z has already restored the defaults, so the changed copy is put back to give &F something to
  // reset.
  settings = changed;
  CommandOutcome f = execute_command_line("&FE0", settings);
  EXPECT_FALSE(f.hang_up);
  EXPECT_FALSE(settings.echo);  // &F goes on with the line
  EXPECT_EQ(settings.s[kEscapeChar], '+');
  EXPECT_FALSE(settings.quiet);
}

// The executor does not dial or hang up itself; it reports what the caller has to do. D takes the
// rest of the line as its dial string, including the T, and a closing semicolon is removed and
// becomes stay_in_command. An action and hang_up can come together, as for H0DT. DL has its own
// action and leaves the string empty.
TEST(ModemCommandExecutor, HandsBackNetworkActions) {
  struct Case {
    std::string line;
    Action action;
    std::string dial_string;
    bool stay_in_command;
    bool hang_up;
  };
  const std::vector<Case> cases = {
      {"DTbbs.example.org:23", Action::kDial, "Tbbs.example.org:23", false, false},
      {"X1DT5550100", Action::kDial, "T5550100", false, false},
      {"DT5550100;", Action::kDial, "T5550100", true, false},
      {"DL", Action::kDialLast, "", false, false},
      {"H0DT127.0.0.1:2323", Action::kDial, "T127.0.0.1:2323", false, true},
      {"A", Action::kAnswer, "", false, false},
      {"O", Action::kOnline, "", false, false},
      {"O0", Action::kOnline, "", false, false},
      {"H", Action::kNone, "", false, true},
      {"H1", Action::kNone, "", false, false},
      {"Z", Action::kNone, "", false, true},
  };
  for (const auto& c : cases) {
    ModemSettings settings;
    CommandOutcome out = execute_command_line(c.line, settings);
    EXPECT_EQ(out.action, c.action) << "AT" << c.line;
    EXPECT_EQ(out.dial_string, c.dial_string) << "AT" << c.line;
    EXPECT_EQ(out.stay_in_command, c.stay_in_command) << "AT" << c.line;
    EXPECT_EQ(out.hang_up, c.hang_up) << "AT" << c.line;
  }
  // Settings of its own, because those in the loop end with each case.
  ModemSettings settings;
  execute_command_line("X1DT5550100", settings);
  EXPECT_EQ(settings.result_level, 1);  // commands before D still ran
}

TEST(ModemCommandExecutor, ShowsIdentificationAndSettings) {
  ModemSettings settings;
  // I0 to I4 are all the numbers that answer; I5 is refused above.
  for (int n = 0; n <= 4; ++n) {
    CommandOutcome out = execute_command_line("I" + std::to_string(n), settings);
    EXPECT_FALSE(out.info.empty()) << n;
    EXPECT_EQ(out.result, ResultCode::kOk);
  }
  execute_command_line("X1S7=70", settings);
  std::string shown = execute_command_line("&V", settings).info;
  EXPECT_NE(shown.find("E1 L1 M1 Q0 V1 X1 &C1 &D2"), std::string::npos) << shown;
  EXPECT_NE(shown.find("S07:070"), std::string::npos) << shown;
  EXPECT_NE(shown.find("S25:005"), std::string::npos) << shown;
  // S13 is a register that cannot be set, and it is left out of the listing too.
  EXPECT_EQ(shown.find("S13"), std::string::npos) << shown;
}

// Level 0 hides the rate of a connection; from level 1 it is shown, except that 300 stays a plain
// CONNECT. NO DIALTONE needs level 2 or 4 and BUSY needs 3 or 4; at other levels both fall back to
// NO CARRIER, in words and in number.
TEST(ModemResultCode, FormatsByVerboseQuietAndLevel) {
  struct Case {
    ResultCode code;
    int level;
    std::uint32_t rate;
    std::string verbose;
    std::string numeric;
  };
  const std::vector<Case> cases = {
      {ResultCode::kOk, 4, 2400, "OK", "0"},
      {ResultCode::kError, 0, 2400, "ERROR", "4"},
      {ResultCode::kRing, 0, 2400, "RING", "2"},
      {ResultCode::kConnect, 0, 2400, "CONNECT", "1"},
      {ResultCode::kConnect, 1, 2400, "CONNECT 2400", "10"},
      {ResultCode::kConnect, 4, 1200, "CONNECT 1200", "5"},
      {ResultCode::kConnect, 1, 300, "CONNECT", "1"},
      {ResultCode::kConnect, 1, 9600, "CONNECT 9600", "12"},
      {ResultCode::kNoCarrier, 1, 2400, "NO CARRIER", "3"},
      {ResultCode::kNoDialtone, 0, 2400, "NO CARRIER", "3"},
      {ResultCode::kNoDialtone, 1, 2400, "NO CARRIER", "3"},
      {ResultCode::kNoDialtone, 2, 2400, "NO DIALTONE", "6"},
      {ResultCode::kNoDialtone, 3, 2400, "NO CARRIER", "3"},
      {ResultCode::kNoDialtone, 4, 2400, "NO DIALTONE", "6"},
      {ResultCode::kBusy, 2, 2400, "NO CARRIER", "3"},
      {ResultCode::kBusy, 3, 2400, "BUSY", "7"},
      {ResultCode::kBusy, 4, 2400, "BUSY", "7"},
  };
  for (const auto& c : cases) {
    ModemSettings settings;
    settings.result_level = c.level;
    EXPECT_EQ(format_result(c.code, settings, c.rate), "\r\n" + c.verbose + "\r\n")
        << c.verbose << " X" << c.level;
    // The settings build up within a case: first words framed by CR LF on both sides, then the
    // number with a single CR after it, then quiet, which silences both forms.
    settings.verbose = false;
    EXPECT_EQ(format_result(c.code, settings, c.rate), c.numeric + "\r") << c.numeric;
    settings.quiet = true;
    EXPECT_EQ(format_result(c.code, settings, c.rate), "");
  }
}

// The line ends come from the registers and are not fixed. With '!' for CR and '~' for LF the
// framing becomes visible: "!~" opens the text, replaces each newline inside it and closes it.
TEST(ModemResultCode, UsesS3AndS4) {
  ModemSettings settings;
  settings.s[kCarriageReturn] = '!';
  settings.s[kLineFeed] = '~';
  EXPECT_EQ(format_result(ResultCode::kOk, settings, 2400), "!~OK!~");
  EXPECT_EQ(format_info("a\nb", settings), "!~a!~b!~");
}

}  // namespace
}  // namespace peripherals::modem
