// The Dialing menu's commands: Auto Dial, Manual Dial with its dial-string
// box, and Hang Up.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/temp_current_dir.h"
#include "main/state.h"
#include "pc/keyboard.h"
#include "serial/modem.h"
#include "support/init_string.h"
#include "support/program.h"

namespace {

using support::Program;
namespace key = pc::key;

using support::kInitString;
constexpr std::uint8_t kBoxAttr = 0x17;  // light grey on blue
constexpr int kBoxLeft = 7, kBoxRight = 35, kBoxTop = 8;

// Copies rows 1 to 22 row by row, so column c of row r lands at index (r - 1) * 80 + c - 1: column
// 36 of row 8 is at 7 * 80 + 35 = 595. ManualDialReinitialisesThenDrawsTheBox indexes the copy by
// this rule.
std::vector<pc::Cell> page_cells(const Program& p) {
  std::vector<pc::Cell> cells;
  for (int row = 1; row <= 22; ++row)
    for (int column = 1; column <= 80; ++column) cells.push_back(p.cell(column, row));
  return cells;
}

// F10 opens the bar, the letter picks the item and Enter runs it. This needs the bar to open on
// Dialing; after a visit to the Modem menu it opens there instead, so such tests press Left twice
// before the letter.
void manual_dial(Program& p) { p.keys({key::kF10, key::for_char('m'), key::kEnter}); }
void hang_up(Program& p) { p.keys({key::kF10, key::for_char('h'), key::kEnter}); }
void auto_dial(Program& p) { p.keys({key::kF10, key::for_char('a'), key::kEnter}); }

class Dialing : public testing::Test {
 protected:
  void SetUp() override {
    p.start();
    // Something on the page that the box and the menu cover.
    p.host(
        "The quick brown fox jumps over the lazy dog, 0123456789.\r\n"
        "Second row of the page\r\nthird row\r\nfourth\r\nfifth\r\n"
        "sixth\r\nseventh\r\neighth\r\nninth\r\ntenth\r\neleventh\r\ntwelfth");
    // Comes last, so that sent() in a test begins with the bytes its own command causes, not those
    // of the start-up.
    p.line().clear_sent();
  }

  // Declared before p, so the directory is in place before the program is built and goes only
  // after p is destroyed.
  fixtures::TempCurrentDir dir;
  Program p;
};

struct TypedCase {
  const char* name;
  std::string typed;
  std::string sent;
  bool pulse = false;  // Tone/Pulse stepped to PULSE first
};

void PrintTo(const TypedCase& c, std::ostream* os) { *os << c.name; }

class ManualDialTyped : public Dialing, public testing::WithParamInterface<TypedCase> {};

TEST_P(ManualDialTyped, SendsExactlyTheTypedTextAndOneCarriageReturn) {
  if (GetParam().pulse) {
    p.keys({key::kF10, key::kRight, key::kRight, key::for_char('t'), key::kEnter, key::kEsc});
    // The pulse cases expect the same bytes as tone would give, so without this check they could
    // pass with the setting still on TONE.
    ASSERT_EQ(program::tone, 0);
    p.keys({key::kF10, key::kLeft, key::kLeft, key::for_char('m'), key::kEnter});
  } else {
    manual_dial(p);
  }
  p.type(GetParam().typed);
  // The init string goes out before the box opens, the typed line on Enter. In BackspaceEdits the
  // X is gone by then, so ATDT1 is sent.
  EXPECT_EQ(p.sent(), kInitString + GetParam().sent);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ManualDialTyped,
    testing::Values(TypedCase{"DialCommand", "ATDT5551234\r", "ATDT5551234\r"},
                    TypedCase{"EmptyLine", "\r", "\r"},
                    TypedCase{"BackspaceEdits", "ATDX\bT1\r", "ATDT1\r"},
                    TypedCase{"BlanksKept", " ATDP 555 \r", " ATDP 555 \r"},
                    TypedCase{"PulseChangesNoTone", "ATDT5551234\r", "ATDT5551234\r", true},
                    TypedCase{"PulseAddsNothing", "5551234\r", "5551234\r", true}),
    [](const testing::TestParamInfo<TypedCase>& info) { return info.param.name; });

TEST_F(Dialing, ManualDialReinitialisesThenDrawsTheBox) {
  const auto before = page_cells(p);
  manual_dial(p);
  EXPECT_EQ(p.sent(), kInitString);  // sent before the box opens

  // 29 characters for columns 7 to 35: a corner, 4 line pieces, 13 for the title with its blanks,
  // 10 line pieces and a corner. The blank before Dial also ends the hex escape, which would
  // otherwise take in the D.
  const std::string top =
      "\xDA\xC4\xC4\xC4\xC4 Dial string \xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF";
  const std::string middle = "\xB3" + std::string(27, ' ') + "\xB3";
  const std::string bottom = "\xC0" + std::string(27, '\xC4') + "\xD9";
  const std::string rows[] = {top, middle, bottom};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(p.text(kBoxLeft, kBoxRight, kBoxTop + r), rows[r]) << "row " << kBoxTop + r;
    for (int column = kBoxLeft; column <= kBoxRight; ++column)
      EXPECT_EQ(p.attr(column, kBoxTop + r), kBoxAttr) << column << "," << kBoxTop + r;
  }
  EXPECT_EQ(p.cursor(), std::make_pair(9, 9));

  // The saved rectangle reaches two columns and one row past the box; those
  // cells are not drawn on.
  for (int row = kBoxTop; row <= kBoxTop + 3; ++row)
    for (int column = kBoxLeft; column <= kBoxRight + 2; ++column) {
      // Leaves out the 87 cells of the box, so 37 are compared: columns 36 and 37 in rows 8 to 10,
      // and columns 7 to 37 in row 11.
      if (row <= kBoxTop + 2 && column <= kBoxRight) continue;
      EXPECT_TRUE(p.cell(column, row) == before[(row - 1) * 80 + column - 1])
          << column << "," << row;
    }
}

TEST_F(Dialing, DialStringTakes38CharactersAndTheFieldShowsTheLast25) {
  manual_dial(p);
  const std::uint64_t bells = p.bells();
  const std::string typed = "ATDT0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";  // 40
  p.type(typed);
  // Y and Z, the 39th and 40th characters, are refused with a bell each. Of the 38 kept, the field
  // shows indexes 13 to 37, from 9 to X.
  EXPECT_EQ(p.bells(), bells + 2);
  EXPECT_EQ(p.text(9, 33, 9), typed.substr(38 - 25, 25));
  EXPECT_EQ(p.cell(kBoxLeft, 9).ch, 0xB3);
  EXPECT_EQ(p.cell(kBoxRight, 9).ch, 0xB3);
  EXPECT_EQ(p.cell(8, 9).ch, ' ');

  p.type("\r");
  EXPECT_EQ(p.sent(), kInitString + typed.substr(0, 38) + "\r");
}

TEST_F(Dialing, FailedStartShowsBothMessagesAndSendsNothing) {
  // Comm Port steps from 2 to 3, where this machine has no UART.
  p.keys({key::kF10, key::kRight, key::kRight, key::kEnter, key::kEsc});
  const auto before = page_cells(p);
  p.line().clear_sent();

  p.keys({key::kF10, key::kLeft, key::kLeft, key::for_char('m'), key::kEnter});
  EXPECT_EQ(p.text(20, 41, 15), "Error initalizing Port");
  p.type("\r");
  EXPECT_EQ(p.text(20, 40, 15), "Modem not initialized");
  // 0xDA would be the top left corner of the dial-string box, which must stay closed after a
  // failed start.
  EXPECT_NE(p.cell(kBoxLeft, kBoxTop).ch, 0xDA);
  p.type("\r");

  EXPECT_EQ(p.sent(), "");
  EXPECT_TRUE(page_cells(p) == before);
}

// The guard times and the pace of the bytes are modem_startup_test's.
TEST_F(Dialing, HangUpSendsTheEscapeAndHangUp) {
  hang_up(p);
  EXPECT_EQ(p.sent(), "+++ath\r");
}

enum class Command { kAutoDialScript, kAutoDialNoFile, kManualDial, kHangUp };

// The result becomes part of a gtest test name, so it has to be unique and made of letters and
// digits.
const char* name_of(Command command) {
  switch (command) {
    case Command::kAutoDialScript: return "AutoDialScript";
    case Command::kAutoDialNoFile: return "AutoDialWithoutFile";
    case Command::kManualDial: return "ManualDial";
    case Command::kHangUp: return "HangUp";
  }
  return "";
}
void PrintTo(Command command, std::ostream* os) { *os << name_of(command); }

class PageAfterCommand : public Dialing, public testing::WithParamInterface<Command> {};

TEST_P(PageAfterCommand, ComesBackAsItWasBeforeF10) {
  const auto before = page_cells(p);
  const auto cursor = p.cursor();
  switch (GetParam()) {
    case Command::kAutoDialScript:
      // The script's echo writes over the page while it runs.
      dir.write("dial.cmd", "transmit ATZ\nwaitfor OK\n");
      // The reply arrives while the menu is open and is already waiting when the script starts.
      // After the transmit line the runner takes one waiting byte, here the leading CR, so OK is
      // still there for waitfor and the script ends without another key.
      p.key(key::kF10);
      p.host("\r\nATZ\r\nOK\r\n");
      p.key(key::kEnter);
      EXPECT_EQ(p.sent(), "ATZ\r");
      break;
    case Command::kAutoDialNoFile:
      auto_dial(p);
      EXPECT_EQ(p.sent(), "");
      break;
    case Command::kManualDial:
      manual_dial(p);
      p.type("ATDT1\r");
      break;
    case Command::kHangUp: hang_up(p); break;
  }
  EXPECT_TRUE(page_cells(p) == before);
  EXPECT_EQ(p.cursor(), cursor);
}

INSTANTIATE_TEST_SUITE_P(Commands, PageAfterCommand,
                         testing::Values(Command::kAutoDialScript, Command::kAutoDialNoFile,
                                         Command::kManualDial, Command::kHangUp),
                         [](const testing::TestParamInfo<Command>& info) {
                           return std::string(name_of(info.param));
                         });

class AlreadyOnline : public testing::TestWithParam<char> {};

// Nothing in the program sets connected; a test can, to reach the message.
TEST_P(AlreadyOnline, ShowsTheMessageAndNothingElse) {
  fixtures::TempCurrentDir dir;
  // With a script in place, an empty sent() shows that Auto Dial was held back, not that it found
  // no file.
  dir.write("dial.cmd", "transmit ATZ\n");
  // Set before the program starts. It is a global that this test leaves at 1, so tests that need
  // it clear rely on running in a process of their own.
  program::connected = 1;
  Program p;
  p.start();
  p.line().clear_sent();
  p.keys({key::kF10, key::for_char(GetParam()), key::kEnter});
  EXPECT_EQ(p.text(20, 42, 15), "You are already online!");
  p.type("\r");
  EXPECT_EQ(p.sent(), "");
}

INSTANTIATE_TEST_SUITE_P(AutoAndManual, AlreadyOnline, testing::Values('a', 'm'));

}  // namespace
