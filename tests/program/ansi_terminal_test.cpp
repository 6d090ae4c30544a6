// The whole program in terminal mode with the console's ANSI driver: a host
// drawing on the page in its colours, with its own CR, LF and TAB, the user
// typing and opening the menu in between, and the host's queries answered on
// the line.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "pc/keyboard.h"
#include "support/program.h"

namespace {

namespace key = pc::key;
using support::padded;

constexpr std::uint8_t kYellowOnBlue = 0x1E;
constexpr std::uint8_t kInputLine = 0x30;
constexpr std::uint8_t kDosDefault = 0x07;  // light grey on black

support::ProgramOptions ansi() {
  support::ProgramOptions options;
  options.ansi = true;
  return options;
}

TEST(AnsiTerminal, HostColoursOutlastTypingAndTheMenu) {
  support::Program p(ansi());
  p.start();
  p.host("\x1b[?2004h\x1b[1;33;44mHello");
  EXPECT_EQ(p.text(1, 6, 1), "Hello ");
  for (int column = 1; column <= 5; ++column) EXPECT_EQ(p.attr(column, 1), kYellowOnBlue) << column;

  p.type("x");
  EXPECT_EQ(p.text(1, 1, 23), "x");
  EXPECT_EQ(p.attr(1, 23), kInputLine);
  p.host(" world");
  EXPECT_EQ(p.text(1, 12, 1), "Hello world ");
  EXPECT_EQ(p.attr(11, 1), kYellowOnBlue);

  p.keys({key::kF10, key::kEsc});
  p.host("!\r\nnext");
  EXPECT_EQ(p.text(1, 12, 1), "Hello world!");
  EXPECT_EQ(p.attr(12, 1), kYellowOnBlue);
  // The host's CR and LF clear nothing: the rest of the row is the page's.
  EXPECT_EQ(p.text(1, 5, 2), "next ");
  EXPECT_EQ(p.attr(4, 2), kYellowOnBlue);
  EXPECT_EQ(p.attr(80, 2), kDosDefault);
  EXPECT_EQ(p.attr(1, 23), kInputLine);
}

TEST(AnsiTerminal, AScreenDrawnWithCursorEraseAndColourLandsCellForCell) {
  support::Program p(ansi());
  p.start();
  p.host(
      "\x1b[0;37;44m\x1b[2J\x1b[1;33mTitle\x1b[0;44m\x1b[5;10H\x1b[31;47mBox\x1b[3;4HAB\x1b[2D\x1b["
      "K"
      "\x1b[22;77Hend\x1b[0m\x1b[10;1H\x1b[1K");
  EXPECT_EQ(p.text(1, 6, 1), "Title ");
  EXPECT_EQ(p.attr(1, 1), 0x1E);
  EXPECT_EQ(p.attr(6, 1), 0x17);  // the rest of the page: light grey on blue
  EXPECT_EQ(p.text(9, 13, 5), " Box ");
  EXPECT_EQ(p.attr(10, 5), 0x74);
  EXPECT_EQ(p.text(1, 80, 3), std::string(80, ' '));  // AB erased again
  EXPECT_EQ(p.attr(4, 3), 0x74);
  EXPECT_EQ(p.text(77, 80, 22), "end ");
  EXPECT_EQ(p.attr(1, 10), kDosDefault);  // EL 1 after the reset
  EXPECT_EQ(p.attr(2, 10), 0x17);
  EXPECT_EQ(p.cursor(), std::make_pair(1, 10));
  EXPECT_EQ(p.text(1, 80, 23), std::string(80, ' '));  // the input line untouched
  EXPECT_EQ(p.attr(1, 23), kInputLine);
}

// What a BBS or a Unix host sends, and the page it leaves: its rows from the
// top (the rest blank), the cursor, and some cells' colours.
struct PageCase {
  const char* name;
  std::string input;
  std::vector<std::string> rows;
  std::pair<int, int> cursor;
  std::vector<std::tuple<int, int, std::uint8_t>> attrs = {};  // column, row, attribute
};

void PrintTo(const PageCase& c, std::ostream* os) { *os << c.name; }

// The page's rows with only the last two written.
std::vector<std::string> bottom_rows(const std::string& row21, const std::string& row22) {
  std::vector<std::string> rows(20);
  rows.push_back(row21);
  rows.push_back(row22);
  return rows;
}

class AnsiPage : public ::testing::TestWithParam<PageCase> {};

TEST_P(AnsiPage, IsDrawnAsADosAnsiConsoleDrawsIt) {
  const PageCase& c = GetParam();
  support::Program p(ansi());
  p.start();
  p.host(c.input);
  for (int row = 1; row <= 22; ++row) {
    const std::string expected = row <= static_cast<int>(c.rows.size()) ? c.rows[row - 1] : "";
    EXPECT_EQ(p.row_text(row), padded(expected)) << "row " << row;
  }
  EXPECT_EQ(p.cursor(), c.cursor);
  for (const auto& [column, row, attr] : c.attrs) {
    EXPECT_EQ(p.attr(column, row), attr) << "column " << column << ", row " << row;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Idioms, AnsiPage,
    ::testing::Values(
        // CR is column 1 of the same row, LF the next row; nothing cleared.
        PageCase{"SpinnerStaysOnItsRow",
                 "Loading |\rLoading /\rLoading -\rLoading \\\r",
                 {"Loading \\"},
                 {1, 1}},
        PageCase{"PromptRubbedOutWithCrAndSpaces",
                 "Press any key...\r                \rWelcome",
                 {"Welcome"},
                 {8, 1}},
        PageCase{"CrCrLfFromAPty", "$ ls\r\r\nfile\r\r\n$ ", {"$ ls", "file", "$ "}, {3, 3}},
        PageCase{"UpThenCrLfThenForwardKeepsTheRow",
                 "abcdef\r\nghijkl\x1b[A\r\n\x1b[3CX",
                 {"abcdef", "ghiXkl"},
                 {5, 2}},
        PageCase{"LfOnlyGoesStraightDown",
                 "one\ntwo\nthree\n",
                 {"one", "   two", "      three"},
                 {12, 4}},
        PageCase{"TabStopsAtNineAndSeventeen",
                 "a\tb\tc\x1b[1;76H\tz",
                 {"a       b       c" + std::string(62, ' ') + "z"},
                 {1, 2}},
        PageCase{"LastRowScrollsOnLf",
                 "top\x1b[22;1Hbottom\r\nnew",
                 bottom_rows("bottom", "new"),
                 {4, 22}},
        // The host's colours start from, and reset to, light grey on black.
        PageCase{"ResetThenEraseIsLightGreyOnBlack",
                 "\x1b[44mblue\x1b[0m\x1b[2Jx",
                 {"x"},
                 {2, 1},
                 {{1, 1, 0x07}, {2, 1, 0x07}, {80, 22, 0x07}}},
        PageCase{"BoldAloneIsBrightWhiteOnBlack",
                 "\x1b[1mB\x1b[22mn",
                 {"Bn"},
                 {3, 1},
                 {{1, 1, 0x0F}, {2, 1, 0x07}, {3, 1, 0x07}}},
        PageCase{"DefaultForegroundAndBackground",
                 "\x1b[31;44mA\x1b[39mB\x1b[49mC",
                 {"ABC"},
                 {4, 1},
                 {{1, 1, 0x14}, {2, 1, 0x17}, {3, 1, 0x07}}},
        PageCase{"BlinkIsBitSeven",
                 "\x1b[5;41mI\x1b[25mi",
                 {"Ii"},
                 {3, 1},
                 {{1, 1, 0xC7}, {2, 1, 0x47}}},
        // Probes and modes.
        PageCase{"AutowrapOff",
                 "\x1b[?7l" + std::string(78, '-') + "abc",
                 {std::string(78, '-') + "ac"},
                 {80, 1}},
        PageCase{"DeleteLineThenAWord",
                 "one\r\ntwo\r\nthree\x1b[2;1H\x1b[MFade",
                 {"one", "Fadee"},
                 {5, 2}},
        PageCase{"MusicBodiesAreNeverDrawn",
                 "\x1b[NT120L8CDEFGAB\x0eok\x1b[|MFcde\x0e!",
                 {"ok!"},
                 {4, 1}},
        PageCase{"ControlInsideASequence", "\x1b[1;31\r\nmX", {"", "X"}, {2, 2}, {{1, 2, 0x0C}}}),
    [](const auto& info) { return std::string(info.param.name); });

std::string read_art(const std::string& name) {
  std::ifstream in(std::filesystem::path(__FILE__).parent_path() / "fixtures" / "art" / name,
                   std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A .screen file: "row column attribute text" runs (\xNN for a byte), the
// rest blank in light grey on black, and "cursor column row".
struct ExpectedScreen {
  std::vector<pc::Cell> cells = std::vector<pc::Cell>(80 * 22, pc::Cell{' ', kDosDefault});
  std::pair<int, int> cursor;
};

ExpectedScreen read_screen(const std::string& name) {
  ExpectedScreen screen;
  std::istringstream lines(read_art(name));
  for (std::string line; std::getline(lines, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    if (line.rfind("cursor ", 0) == 0) {
      std::string word;
      fields >> word >> screen.cursor.first >> screen.cursor.second;
      continue;
    }
    int row = 0, column = 0;
    std::string attr;
    fields >> row >> column >> attr;
    const std::string text = line.substr(static_cast<std::size_t>(fields.tellg()) + 1);
    const auto attribute = static_cast<std::uint8_t>(std::stoi(attr, nullptr, 16));
    for (std::size_t i = 0; i < text.size(); ++column) {
      std::uint8_t ch = static_cast<std::uint8_t>(text[i++]);
      if (ch == '\\' && i + 2 < text.size() && text[i] == 'x') {
        ch = static_cast<std::uint8_t>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
        i += 3;
      }
      screen.cells.at((row - 1) * 80 + column - 1) = pc::Cell{ch, attribute};
    }
  }
  return screen;
}

// A welcome screen of the BBS kind, in the idioms of ANSI art: blocks and
// lines in colours, cursor forward, ESC [ A CR LF ESC [ C, blink, a tab, a
// row filled to its end, a spinner, LF alone, a delete of a line then a word,
// music and a status line at the bottom.
TEST(AnsiTerminal, ArtIsDrawnCellForCellAsADosAnsiConsoleDrawsIt) {
  const ExpectedScreen expected = read_screen("welcome.screen");
  support::Program p(ansi());
  p.start();
  p.host(read_art("welcome.ans"));
  int faults = 0;
  for (int row = 1; row <= 22 && faults < 8; ++row) {
    for (int column = 1; column <= 80 && faults < 8; ++column) {
      const pc::Cell want = expected.cells[(row - 1) * 80 + column - 1];
      const pc::Cell got = p.cell(column, row);
      if (got == want) continue;
      ++faults;
      ADD_FAILURE() << "cell (" << column << ", " << row << "): " << int(got.ch) << "/"
                    << int(got.attr) << ", not " << int(want.ch) << "/" << int(want.attr);
    }
  }
  EXPECT_EQ(p.cursor(), expected.cursor);
}

TEST(AnsiTerminal, QueriesAreAnsweredOnTheLineAtOnce) {
  support::Program p(ansi());
  p.start();
  p.line().clear_sent();
  p.host("hi\x1b[6n\x1b[255;255H\x1b[6n\x1b[5n\x1b[c\x1b[H\x1b[255n");
  // ESC [ 255 n (BANSI's size probe) is answered with the page's far corner.
  EXPECT_EQ(p.sent(), "\x1b[1;3R\x1b[22;80R\x1b[0n\x1b[?1;0c\x1b[22;80R");
  EXPECT_EQ(p.text(1, 3, 1), "hi ");
  EXPECT_EQ(p.cursor(), std::make_pair(1, 1));
  EXPECT_EQ(p.text(1, 80, 23), std::string(80, ' '));
}

TEST(AnsiTerminal, IceColoursAreSwitchedByTheHostOrStartOn) {
  auto bright_backgrounds = [](support::Program& p) {
    pc::VideoMemory::Snapshot snapshot;
    p.video().take_changes(snapshot);
    return snapshot.bright_backgrounds;
  };
  {
    support::Program p(ansi());
    p.start();
    EXPECT_FALSE(bright_backgrounds(p));
    p.host("\x1b[?33h");
    EXPECT_TRUE(bright_backgrounds(p));
    p.host("\x1b[?33l");
    EXPECT_FALSE(bright_backgrounds(p));
  }
  support::ProgramOptions ice = ansi();
  ice.ice = true;  // --ice: most iCE art never sends ESC [ ? 33 h
  support::Program p(ice);
  p.start();
  EXPECT_TRUE(bright_backgrounds(p));
  p.host("\x1b[?33l");
  EXPECT_FALSE(bright_backgrounds(p));
}

// The same keys with and without the driver give the same program rows:
// the menu bar over the page, the input line and the status bar.
TEST(AnsiTerminal, TheProgramsOwnRowsKeepTheirColours) {
  auto program_rows = [](bool with_driver) {
    support::ProgramOptions options;
    options.ansi = with_driver;
    support::Program p(options);
    p.start();
    if (with_driver) p.host("\x1b[1;5;31;44m\x1b[2Jpainted");
    p.type("typed");
    p.key(key::kF10);
    std::vector<pc::Cell> cells;
    for (int row : {1, 2, 3, 23, 24, 25}) {
      for (int column = 1; column <= 80; ++column) cells.push_back(p.cell(column, row));
    }
    return cells;
  };
  EXPECT_EQ(program_rows(true), program_rows(false));
}

TEST(AnsiTerminal, ATypedEscIsEchoedAsItsGlyphNotInterpreted) {
  support::Program p(ansi());
  p.start();
  p.type("ab");
  p.key(key::kEsc);
  p.type("xyz");
  EXPECT_EQ(p.text(1, 7, 23), "ab\x1bxyz ");
  p.key(key::kEsc);
  p.type("[2J");
  EXPECT_EQ(p.text(1, 11, 23), "ab\x1bxyz\x1b[2J ");
  p.type("\b");  // the line written again
  EXPECT_EQ(p.text(1, 10, 23), "ab\x1bxyz\x1b[2 ");
  for (int column = 1; column <= 80; ++column) EXPECT_EQ(p.attr(column, 23), kInputLine) << column;
  p.line().clear_sent();
  p.type("\r");
  EXPECT_EQ(p.sent(), "ab\x1bxyz\x1b[2\r");
}

TEST(AnsiTerminal, WithoutTheDriverSequencesAreCells) {
  support::Program p;
  p.start();
  p.line().clear_sent();
  p.host("\x1b[6n");
  EXPECT_EQ(p.text(1, 4, 1), "\x1b[6n");
  EXPECT_EQ(p.sent(), "");
}

}  // namespace
