// The console with the ANSI driver loaded: what each sequence does to the
// cells and the cursor of the active window, what ends a sequence, the
// answers to queries, and where the host's colours are kept.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pc/console.h"
#include "pc/video_memory.h"

namespace pc {
namespace {

// The low four bits of an attribute are the foreground, the next three the background, and the top
// bit is blink. Every expected attribute below reads that way: 0x74 is colour 4 on 7, and 0xF0 is
// 0x70 with blink added.
constexpr std::uint8_t kOwn = 0x70;  // the window's own colours: black on light grey

// Each test gets its own screen, console and reply buffer, so no escape state or colours carry
// over from one test to the next. Coordinates passed to the helpers are 1-based, as the program's
// are, while video memory counts from 0.
class AnsiConsoleTest : public ::testing::Test {
 protected:
  AnsiConsoleTest() {
    // Dots in 0x07 mark untouched cells. The erased cells the tests expect are blanks and the
    // windows' own colours differ from 0x07, so a stray write or erase shows up against this fill.
    video.fill(0, 0, VideoMemory::kColumns - 1, VideoMemory::kRows - 1, Cell{'.', 0x07});
    // The callback appends whatever the driver answers, in order, so several queries in one string
    // come out as one run of replies. Tests read the buffer right after writing, which relies on
    // the answers being made during cputs itself.
    console.load_ansi_driver([this](const std::uint8_t* data, std::size_t size) {
      replies.append(reinterpret_cast<const char*>(data), size);
    });
  }
  // The program's way of selecting a window: colours first, then the window.
  void select(int left, int top, int right, int bottom, std::uint8_t attr = kOwn) {
    // The order matters. Selecting the window comes last because that is what brings back the
    // host's colours kept for it; a textattr after it would put the program's own colours in force
    // instead, as the menu bar step further down shows.
    console.textattr(attr);
    console.window(left, top, right, bottom);
  }
  // The string goes over as a C string, so a zero byte would cut it short. Test input must not
  // contain one.
  void out(const std::string& bytes) { console.cputs(bytes.c_str()); }
  // Both ends are included, so text(11, 20, 5) gives the ten characters of the top row of the 10 x
  // 4 window. The row and columns are those of the screen, whichever window is active.
  std::string text(int left, int right, int row) const {
    std::string s;
    for (int column = left; column <= right; ++column)
      s += static_cast<char>(video.cell(column - 1, row - 1).ch);
    return s;
  }
  // Screen coordinates again, not window ones. The tests that use it have windows starting at
  // column 1, so there the columns agree with the cursor's.
  std::uint8_t attr(int column, int row) const { return video.cell(column - 1, row - 1).attr; }

  // Declared before console because members are built in this order and console is constructed
  // from video.
  VideoMemory video;
  Console console{video};
  std::string replies;
};

// Cases in a 10 x 4 window at screen columns 11-20, rows 5-8, whose rows
// start out as below, with the cursor at its (1, 1).
struct SequenceCase {
  // Also becomes the last part of the test's name, so it must be unique in the table and use only
  // letters, digits and underscores, or GoogleTest refuses it.
  const char* name;
  // Sent in a single write after the window has been filled. The cursor starts at (1, 1), so a
  // case that needs another place moves there first with its own sequence.
  const char* input;
  std::vector<std::string> window_rows;  // after, 10 characters each
  // Column first, then row, counted from 1 inside the window, which is the reverse of the order in
  // a CUP sequence. After "ESC [ 2 ; 3 H *" the star stands in row 2, column 3, and the cursor is
  // at x 4, y 2.
  int end_x, end_y;
};

// GoogleTest finds this by the type of its argument and uses it to describe the parameter. Without
// it a failure would show the raw bytes of the struct.
void PrintTo(const SequenceCase& c, std::ostream* os) { *os << c.name; }

class SequenceTest : public AnsiConsoleTest, public ::testing::WithParamInterface<SequenceCase> {};

// All forty letters differ, A to Z and then a to n, so a row or character that was moved, doubled
// or lost can be told from its neighbours by the letter alone.
const std::vector<std::string> kStartRows = {"ABCDEFGHIJ", "KLMNOPQRST", "UVWXYZabcd",
                                             "efghijklmn"};

// One body serves the whole table. It checks the window's text, the cursor, every cell outside the
// window and the replies, so a sequence that does the right thing inside but leaks outside still
// fails.
TEST_P(SequenceTest, ActsInsideTheWindow) {
  const SequenceCase& c = GetParam();
  select(11, 5, 20, 8);
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 10; ++column) {
      // Written straight to video memory, past the console, so the cursor stays home and nothing
      // wraps or scrolls while the last column is filled. The offsets are 0-based: window column 1
      // is screen column 11, hence 10.
      video.set_cell(10 + column, 4 + row,
                     Cell{static_cast<std::uint8_t>(kStartRows[row][column]), kOwn});
    }
  }
  out(c.input);

  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(text(11, 20, 5 + row), c.window_rows[row]) << "window row " << row + 1;
  }
  // A written character moves the cursor too, so moves count from the cell after it. In
  // UpDownForwardBack the 1 lands at column 5 of row 2, ESC [2B then goes to row 4 at column 6 for
  // the 2, ESC [2C from 7 to 9 for the 3, and ESC [6D from 10 to 4 for the 4, which leaves x 5, y
  // 4.
  EXPECT_EQ(console.wherex(), c.end_x);
  EXPECT_EQ(console.wherey(), c.end_y);
  // The whole screen is scanned, not just the window's border, because a scroll or line insertion
  // with the wrong bounds could change cells far away.
  for (int row = 1; row <= 25; ++row) {
    for (int column = 1; column <= 80; ++column) {
      if (column >= 11 && column <= 20 && row >= 5 && row <= 8) continue;
      // Character and attribute are both compared, so an erase that only recoloured a cell would
      // be caught. ASSERT stops at the first mismatch, since up to 1960 cells could fail for one
      // cause.
      ASSERT_EQ(video.cell(column - 1, row - 1), (Cell{'.', 0x07})) << column << "," << row;
    }
  }
  // No case in the table asks a question the driver answers, so any reply is an error.
  // PrivateModes relies on this: its ESC [ > c resembles the device query but must stay silent.
  EXPECT_EQ(replies, "");
}

// Some inputs are split into adjacent literals because a hex escape in C++ swallows every hex
// digit after it: "\x1b" followed directly by 7 or c would become one different, longer escape.
// Keep the splits when editing. The lambda at the end names each test after its case.
INSTANTIATE_TEST_SUITE_P(
    Cases, SequenceTest,
    ::testing::Values(
        // Cursor movement, clamped to the window.
        SequenceCase{"CupIsRowThenColumn",
                     "\x1b[2;3H*",
                     {"ABCDEFGHIJ", "KL*NOPQRST", "UVWXYZabcd", "efghijklmn"},
                     4,
                     2},
        SequenceCase{"CupMissingParametersAreOne",
                     "\x1b[3;3H\x1b[;4H*\x1b[H+",
                     {"+BC*EFGHIJ", "KLMNOPQRST", "UVWXYZabcd", "efghijklmn"},
                     2,
                     1},
        SequenceCase{"HvpIsCup",
                     "\x1b[4;2f*",
                     {"ABCDEFGHIJ", "KLMNOPQRST", "UVWXYZabcd", "e*ghijklmn"},
                     3,
                     4},
        SequenceCase{"CupClampsToTheWindow",
                     "\x1b[99;99H",
                     {"ABCDEFGHIJ", "KLMNOPQRST", "UVWXYZabcd", "efghijklmn"},
                     10,
                     4},
        SequenceCase{"UpDownForwardBack",
                     "\x1b[3;5H\x1b[A1\x1b[2B2\x1b[2C3\x1b[6D4",
                     {"ABCDEFGHIJ", "KLMN1PQRST", "UVWXYZabcd", "efg4i2kl3n"},
                     5,
                     4},
        SequenceCase{"MovesDefaultToOneAndZeroIsOne",
                     "\x1b[3;5H\x1b[A\x1b[0C*",
                     {"ABCDEFGHIJ", "KLMNO*QRST", "UVWXYZabcd", "efghijklmn"},
                     7,
                     2},
        SequenceCase{"MovesStopAtTheEdges",
                     "\x1b[2;5H\x1b[9A1\x1b[9D2\x1b[99B3\x1b[99C",
                     {"2BCD1FGHIJ", "KLMNOPQRST", "UVWXYZabcd", "e3ghijklmn"},
                     10,
                     4},
        SequenceCase{"ChaAndVpa",
                     "\x1b[7G1\x1b[3d2\x1b[99G3",
                     {"ABCDEF1HIJ", "KLMNOPQRST", "UVWXYZa2c3", "efghijklmn"},
                     1,
                     4},
        SequenceCase{"SaveAndRestoreTheCursor",
                     "\x1b[2;3H\x1b[s\x1b[4;9H\x1b[u1\x1b[3;4H\x1b"
                     "7\x1b[H\x1b"
                     "82",
                     {"ABCDEFGHIJ", "KL1NOPQRST", "UVW2YZabcd", "efghijklmn"},
                     5,
                     3},
        // Erasing: the cursor stays, except for ED 2.
        SequenceCase{"EraseToTheEndOfTheWindow",
                     "\x1b[2;4H\x1b[J",
                     {"ABCDEFGHIJ", "KLM       ", "          ", "          "},
                     4,
                     2},
        SequenceCase{"EraseToTheStartOfTheWindow",
                     "\x1b[2;4H\x1b[1J",
                     {"          ", "    OPQRST", "UVWXYZabcd", "efghijklmn"},
                     4,
                     2},
        SequenceCase{"EraseTheWindowAndGoHome",
                     "\x1b[3;3H\x1b[2J",
                     {"          ", "          ", "          ", "          "},
                     1,
                     1},
        SequenceCase{"EraseLineToTheEnd",
                     "\x1b[2;4H\x1b[K",
                     {"ABCDEFGHIJ", "KLM       ", "UVWXYZabcd", "efghijklmn"},
                     4,
                     2},
        SequenceCase{"EraseLineToTheStart",
                     "\x1b[2;4H\x1b[1K",
                     {"ABCDEFGHIJ", "    OPQRST", "UVWXYZabcd", "efghijklmn"},
                     4,
                     2},
        SequenceCase{"EraseTheWholeLine",
                     "\x1b[2;4H\x1b[2K",
                     {"ABCDEFGHIJ", "          ", "UVWXYZabcd", "efghijklmn"},
                     4,
                     2},
        SequenceCase{"UnknownEraseModeDoesNothing",
                     "\x1b[2;4H\x1b[3J\x1b[5K",
                     {"ABCDEFGHIJ", "KLMNOPQRST", "UVWXYZabcd", "efghijklmn"},
                     4,
                     2},
        // Insert and delete within the window.
        SequenceCase{"InsertCharacters",
                     "\x1b[1;3H\x1b[2@",
                     {"AB  CDEFGH", "KLMNOPQRST", "UVWXYZabcd", "efghijklmn"},
                     3,
                     1},
        SequenceCase{"DeleteCharacters",
                     "\x1b[1;3H\x1b[2P",
                     {"ABEFGHIJ  ", "KLMNOPQRST", "UVWXYZabcd", "efghijklmn"},
                     3,
                     1},
        SequenceCase{"InsertMoreThanTheRowHolds",
                     "\x1b[1;9H\x1b[50@",
                     {"ABCDEFGH  ", "KLMNOPQRST", "UVWXYZabcd", "efghijklmn"},
                     9,
                     1},
        SequenceCase{"InsertLine",
                     "\x1b[2;5H\x1b[L",
                     {"ABCDEFGHIJ", "          ", "KLMNOPQRST", "UVWXYZabcd"},
                     1,
                     2},
        SequenceCase{"DeleteLines",
                     "\x1b[2;5H\x1b[2M",
                     {"ABCDEFGHIJ", "efghijklmn", "          ", "          "},
                     1,
                     2},
        SequenceCase{"DeleteMoreLinesThanThereAre",
                     "\x1b[3;1H\x1b[9M",
                     {"ABCDEFGHIJ", "KLMNOPQRST", "          ", "          "},
                     1,
                     3},
        SequenceCase{"BareDeleteLine",
                     "\x1b[2;1H\x1b[M\x1b[H",
                     {"ABCDEFGHIJ", "UVWXYZabcd", "efghijklmn", "          "},
                     1,
                     1},
        // A BBS's "delete the line, write the next": even a word that could
        // be music is text after a bare ESC [ M.
        SequenceCase{"BareDeleteLineThenAWord",
                     "\x1b[2;1H\x1b[MFade",
                     {"ABCDEFGHIJ", "FadeYZabcd", "efghijklmn", "          "},
                     5,
                     2},
        // Tab stops every eight columns from column 1, nothing written on
        // the way; the last column is as far as a tab goes.
        SequenceCase{"TabToTheNextStopOfEight",
                     "\tX\tY\x1b[2;3H\t*",
                     {"ABCDEFGHXY", "KLMNOPQR*T", "UVWXYZabcd", "efghijklmn"},
                     10,
                     2},
        // Autowrap off: the cursor stays in the last column and the next
        // character overwrites it; on again, the last column wraps.
        SequenceCase{"AutowrapOffAndOn",
                     "\x1b[?7l\x1b[1;9Hxyz\x1b[=7h\x1b[2;10H1\x1b[=7l\x1b[3;10H23\x1b[?7h4",
                     {"ABCDEFGHxz", "KLMNOPQRS1", "UVWXYZabc4", "efghijklmn"},
                     1,
                     4},
        // A control code inside a control sequence acts, and the sequence
        // goes on: CR, then three columns forward; an LF amid a CUP's
        // parameters.
        SequenceCase{"ControlInsideASequenceActsAndItGoesOn",
                     "\x1b[2;5H\x1b[\r3C*\x1b[1;\n2H+",
                     {"A+CDEFGHIJ", "KLM*OPQRST", "UVWXYZabcd", "efghijklmn"},
                     3,
                     1},
        // Consumed whole, doing nothing: music after ESC [ N or ESC [ |, to SO.
        SequenceCase{"AnsiMusic",
                     "\x1b[NMFT120O4L8CDE.#<>P4\x0e*\x1b[|MBCDE\x0e+",
                     {"*+CDEFGHIJ", "KLMNOPQRST", "UVWXYZabcd", "efghijklmn"},
                     3,
                     1},
        SequenceCase{"MusicBodyIsNeverDrawnUpToShiftOut",
                     "\x1b[NT120 Hello, world!\r\n\x0e*",
                     {"*BCDEFGHIJ", "KLMNOPQRST", "UVWXYZabcd", "efghijklmn"},
                     2,
                     1},
        SequenceCase{"PrivateModes",
                     "\x1b[?2004h\x1b[?25l\x1b[=7h\x1b[>c*",
                     {"*BCDEFGHIJ", "KLMNOPQRST", "UVWXYZabcd", "efghijklmn"},
                     2,
                     1},
        SequenceCase{"OscUpToBelOrSt",
                     "\x1b]0;user@host: ~\x07\x1b]2;t\x9c\xe9tre\x1b\\*",
                     {"*BCDEFGHIJ", "KLMNOPQRST", "UVWXYZabcd", "efghijklmn"},
                     2,
                     1},
        SequenceCase{"DcsApcPmSos",
                     "\x1bP1$r0m\x1b\\\x1b_x\x1b\\\x1b^y\x1b\\\x1bXz\x1b\\*",
                     {"*BCDEFGHIJ", "KLMNOPQRST", "UVWXYZabcd", "efghijklmn"},
                     2,
                     1},
        SequenceCase{"CharsetsAndOtherEscapes",
                     "\x1b(B\x1b)0\x1b#8\x1b=\x1b"
                     "c\x1b[!p\x1b[2 q\x1b[0x*",
                     {"*BCDEFGHIJ", "KLMNOPQRST", "UVWXYZabcd", "efghijklmn"},
                     2,
                     1},
        // What ends a sequence, and the byte that did it.
        SequenceCase{"EscBeforeAByteThatCannotFollowIt",
                     "\x1b\xc9\x1b\x01",
                     {"\xc9\x01"
                      "CDEFGHIJ",
                      "KLMNOPQRST", "UVWXYZabcd", "efghijklmn"},
                     3,
                     1},
        SequenceCase{"EscThenCarriageReturnActs",
                     "\x1b[2;5H\x1b\r*",
                     {"ABCDEFGHIJ", "*LMNOPQRST", "UVWXYZabcd", "efghijklmn"},
                     2,
                     2},
        SequenceCase{"Cp437InsideASequenceIsText",
                     "\x1b[2\x9b"
                     "3H",
                     {"\x9b"
                      "3HDEFGHIJ",
                      "KLMNOPQRST", "UVWXYZabcd", "efghijklmn"},
                     4,
                     1},
        SequenceCase{"C1BytesAreCharacters",
                     "\x9b"
                     "2J\x90"
                     "1\x9c\x9d",
                     {"\x9b"
                      "2J\x90"
                      "1\x9c\x9d"
                      "HIJ",
                      "KLMNOPQRST", "UVWXYZabcd", "efghijklmn"},
                     8,
                     1},
        SequenceCase{"EscRestartsASequence",
                     "\x1b[2;\x1b[3;3H*",
                     {"ABCDEFGHIJ", "KLMNOPQRST", "UV*XYZabcd", "efghijklmn"},
                     4,
                     3},
        SequenceCase{"MusicWithoutItsShiftOutEndsAtTheNextSequence",
                     "\x1b[NCDE lost\x1b[2;2H!",
                     {"ABCDEFGHIJ", "K!MNOPQRST", "UVWXYZabcd", "efghijklmn"},
                     3,
                     2},
        SequenceCase{
            "TooLongIsDroppedUpToItsFinal",
            "\x1b[2;3H\x1b[0000000000000000000000000000000000000000000000000000000000000001H*",
            {"ABCDEFGHIJ", "KL*NOPQRST", "UVWXYZabcd", "efghijklmn"},
            4,
            2},
        SequenceCase{"AbsurdParameterIsDropped",
                     "\x1b[2;3H\x1b[99999A*",
                     {"ABCDEFGHIJ", "KL*NOPQRST", "UVWXYZabcd", "efghijklmn"},
                     4,
                     2},
        SequenceCase{"TooManyParametersAreDropped",
                     "\x1b[2;3H\x1b[1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1;1H*",
                     {"ABCDEFGHIJ", "KL*NOPQRST", "UVWXYZabcd", "efghijklmn"},
                     4,
                     2},
        SequenceCase{"ParametersAfterIntermediatesAreMalformed",
                     "\x1b[2;3H\x1b[ 1H*",
                     {"ABCDEFGHIJ", "KL*NOPQRST", "UVWXYZabcd", "efghijklmn"},
                     4,
                     2},
        // Text and the console's own control codes still act as before.
        SequenceCase{"TextWrapsAndScrollsAsBefore",
                     "\x1b[4;9Hxyz",
                     {"KLMNOPQRST", "UVWXYZabcd", "efghijklxy", "z         "},
                     2,
                     4}),
    [](const auto& info) { return std::string(info.param.name); });

// From column 1, 79 steps forward reach column 80 without wrapping, and the # is written there.
// That write moves the cursor to column 1 of row 2, so 73 more steps give column 74 for the X and
// leave the cursor at 75.
TEST_F(AnsiConsoleTest, ForwardMovesWrapNothingButWrittenColumnEightyDoes) {
  select(1, 1, 80, 22);
  out("\x1b[79C#\x1b[73CX");
  EXPECT_EQ(text(80, 80, 1), "#");
  EXPECT_EQ(text(74, 74, 2), "X");  // the # moved the cursor to row 2 at once
  EXPECT_EQ(console.wherex(), 75);
  EXPECT_EQ(console.wherey(), 2);
}

// A host's bytes can arrive split at any point, so the parser has to keep its state between
// writes. Each piece here ends inside a sequence, and only the completed sequence may have an
// effect.
TEST_F(AnsiConsoleTest, SequencesCutAnywhereStillAct) {
  select(1, 1, 80, 22);
  out("ab\x1b");
  EXPECT_EQ(text(1, 4, 1), "ab..");  // the ESC alone shows nothing yet
  out("[");
  out("2;");
  out("5H*");
  EXPECT_EQ(text(5, 5, 2), "*");
  // The title is cut in its middle. If the string state were lost between the writes, "tle" would
  // be drawn as text; instead the + lands in column 6, directly after the star.
  out("\x1b]0;ti");
  out("tle\x07+");
  EXPECT_EQ(text(6, 6, 2), "+");
  // A bare ESC [ M deletes the line at once; music waits for its SO.
  console.gotoxy(1, 2);
  // Row 2 holds the star and the + at this point, so their disappearance proves the deletion
  // happened without waiting for another byte. It also leaves the cursor in column 1, where the =
  // is expected later.
  out("\x1b[M");
  EXPECT_EQ(text(5, 5, 2), ".");  // row 3 moved up
  // Unlike ESC [ M, this opening is held until the shift-out byte 0x0E. The notes come in a write
  // of their own and must still be swallowed, so the = is the first thing drawn.
  out("\x1b[N");
  out("CDE");
  out("\x0e=");
  EXPECT_EQ(text(1, 2, 2), "=.");
}

// Positions are reported within the active window, row first, and at the moment the query is
// reached in the stream, not once the whole string has been written.
TEST_F(AnsiConsoleTest, QueriesAreAnsweredAsTheCursorStands) {
  select(11, 5, 20, 8);
  // ESC [ 255 n asks for the far corner: the window's size, for BANSI.
  out("\x1b[3;7H\x1b[6n\x1b[5n\x1b[c\x1b[0c\x1b[255n");
  EXPECT_EQ(replies, "\x1b[3;7R\x1b[0n\x1b[?1;0c\x1b[?1;0c\x1b[4;10R");
  // The far corner report gives 4;10 without going there: the cursor is still in column 7.
  EXPECT_EQ(console.wherex(), 7);
  replies.clear();
  // Each differs from an answered query by a private mark, an intermediate space or another
  // parameter. Answering one would send the host bytes it could mistake for typed input.
  out("\x1b[>c\x1b[?6n\x1b[1c\x1b[7n\x1b[ c");  // other terminals' queries
  EXPECT_EQ(replies, "");
  select(1, 1, 80, 22);
  // A common way for a host to measure the screen: move far out of range, then ask. Clamping to
  // the 80 x 22 window turns 255;255 into 22;80.
  out("\x1b[255;255H\x1b[6n");
  EXPECT_EQ(replies, "\x1b[22;80R");
  replies.clear();
  // The a wraps and scrolls at once, b and c fill columns 1 and 2, and the first report says
  // column 3. The d then moves the cursor to 4 before the second report.
  out("abc\x1b[6nd\x1b[6n");  // the a in column 80 scrolls the page
  EXPECT_EQ(replies, "\x1b[22;3R\x1b[22;4R");
}

// Bold adds 8 to the foreground after reverse has swapped the colours: "1;34;7" starts as blue 1
// on 7, swaps to 7 on 1, and then becomes 0x1F. Extended colours are skipped along with their
// arguments, so "38;5;196;32" is plain green, 0x72, and the 5 does not start blinking.
TEST_F(AnsiConsoleTest, SgrMapsAnsiColoursToThePcsAndKeepsTheRestOfTheWindowsOwn) {
  struct Case {
    // Only the parameters between ESC [ and the final m; the loop adds the rest.
    const char* sgr;
    std::uint8_t attr;
  };
  // ANSI 0-7 (black, red, green, yellow, blue, magenta, cyan, white) are PC
  // 0, 4, 2, 6, 1, 5, 3, 7.
  const Case cases[] = {
      {"30", 0x70},          {"31", 0x74},
      {"32", 0x72},          {"33", 0x76},
      {"34", 0x71},          {"35", 0x75},
      {"36", 0x73},          {"37", 0x77},
      {"90", 0x78},          {"91", 0x7C},
      {"92", 0x7A},          {"93", 0x7E},
      {"94", 0x79},          {"95", 0x7D},
      {"96", 0x7B},          {"97", 0x7F},
      {"40", 0x00},          {"41", 0x40},
      {"42", 0x20},          {"43", 0x60},
      {"44", 0x10},          {"45", 0x50},
      {"46", 0x30},          {"47", 0x70},
      {"100", 0x00},         {"101", 0x40},
      {"104", 0x10},         {"107", 0x70},  // no bright backgrounds
      {"1", 0x78},           {"1;22", 0x70},
      {"31;1", 0x7C},        {"5", 0xF0},
      {"5;25", 0x70},        {"7", 0x07},
      {"7;27", 0x70},        {"1;34;7", 0x1F},
      {"8", 0x77},           {"8;28", 0x70},
      {"33;44;39", 0x10},    {"33;44;49", 0x76},
      {"31;0", 0x70},        {"", 0x70},
      {"4;31", 0x74},        {"38;5;196;32", 0x72},
      {"38:5:196;32", 0x72}, {"48;2;1;2;3;44", 0x10},
  };
  select(1, 1, 80, 22);
  for (const Case& c : cases) {
    console.gotoxy(1, 1);
    // Attributes last from one case to the next, so each starts with a reset; otherwise the blink
    // of "5" would still be on in later cases. Red is set first so that the reset has something to
    // undo.
    out(std::string("\x1b[0;31m\x1b[0m\x1b[") + c.sgr + "m*");
    EXPECT_EQ(attr(1, 1), c.attr) << "ESC [ " << c.sgr << " m";
  }
}

// Two sets of colours are in play: those the host set by sequences, kept with each window, and
// those the program sets by calls. Selecting a window brings its host colours back; a colour call
// afterwards puts them aside until the window is selected again.
TEST_F(AnsiConsoleTest, HostColoursStayWithTheirWindowAndRestWhileTheProgramSetsItsOwn) {
  select(1, 1, 80, 22);
  // Yellow is PC colour 6, and bold makes it 14; ANSI blue, 44, is PC background 1. Together they
  // give 0x1E.
  out("\x1b[1;33;44mA");
  EXPECT_EQ(attr(1, 1), 0x1E);  // yellow on blue
  select(1, 23, 80, 24, 0x30);  // the input line, black on cyan
  out("typed");
  EXPECT_EQ(attr(1, 23), 0x30);
  select(1, 1, 80, 22);  // back on the page
  console.gotoxy(2, 1);
  out("B");
  EXPECT_EQ(attr(2, 1), 0x1E);
  // Erasing on the program's behalf also uses the host's colours while they are in force, so
  // column 80 changes although no character was written there.
  console.clreol();
  EXPECT_EQ(attr(80, 1), 0x1E);

  // No window call follows, so the host's colours give way at once.
  console.textattr(0x17);  // the menu bar draws over the page
  out("M");
  EXPECT_EQ(attr(3, 1), 0x17);
  // These calls add up to 0x70, the same value the window was selected with. Equal values must not
  // be taken as a return to the host's colours, or the W would come out as 0x1E.
  console.textcolor(0);  // a message box in the page's own colours
  console.textbackground(7);
  out("W");
  EXPECT_EQ(attr(4, 1), 0x70);

  // Selecting the window again sends the cursor home, so C and D go to columns 1 and 2. The C
  // shows that the host's colours outlived the program's drawing, and the D that a reset returns
  // to the window's own 0x70.
  console.window(1, 1, 80, 22);
  out("C\x1b[0mD");
  EXPECT_EQ(attr(1, 1), 0x1E);
  EXPECT_EQ(attr(2, 1), 0x70);
}

// The mode changes how the screen is shown, not what the cells hold, so it is read from the video
// snapshot while the attribute stays 0x90 throughout.
TEST_F(AnsiConsoleTest, IceColoursTurnTheBlinkBitIntoABrightBackgroundAndBack) {
  VideoMemory::Snapshot snapshot;
  // The snapshot is brought up to date on each call, and its version fields with it, so they may
  // be read only after this has run.
  auto bright_backgrounds = [&] {
    video.take_changes(snapshot);
    return snapshot.bright_backgrounds;
  };
  select(1, 1, 80, 22);
  // Blink is 0x80, blue background 0x10 and the window's black foreground 0, which gives 0x90.
  out("\x1b[5;44mA");
  EXPECT_EQ(attr(1, 1), 0x90);  // the cell is the same in either mode
  EXPECT_FALSE(bright_backgrounds());
  out("\x1b[?33h");
  EXPECT_TRUE(bright_backgrounds());
  // Taken after the switch to bright backgrounds has been picked up. The last screen row lies
  // outside the 22-row window, so only a change to the whole screen gives it a new number.
  const std::uint64_t version = snapshot.version;
  // The private mark must be a question mark; with an equals sign or no mark the number 33 means
  // nothing here. Autowrap differs, as it accepts both marks.
  out("\x1b[=33l\x1b[33l");  // not the iCE switch
  EXPECT_TRUE(bright_backgrounds());
  EXPECT_EQ(snapshot.row_versions[24], version);  // and no redraw for nothing
  out("\x1b[?33l");
  EXPECT_FALSE(bright_backgrounds());
  EXPECT_EQ(attr(1, 1), 0x90);
}

// Parser state belongs to the window. With one shared state the x would end the open sequence as
// its final byte, and "1mE" would then appear on the page as text.
TEST_F(AnsiConsoleTest, ASequenceBegunInOneWindowWaitsForItWhileAnotherIsWritten) {
  select(1, 1, 80, 22);
  out("\x1b[3");
  select(1, 23, 80, 24, 0x30);
  out("x");
  select(1, 1, 80, 22);
  // Completes ESC [ 31 m across the switch, so the E is red on the window's own background: 4 on
  // 7, or 0x74. Reselecting homed the cursor, hence column 1.
  out("1mE");
  EXPECT_EQ(text(1, 1, 23), "x");
  EXPECT_EQ(text(1, 3, 1), "E..");
  EXPECT_EQ(attr(1, 1), 0x74);
}

// State is kept for a limited number of windows, AnsiDriver::kWindows, and the test checks both
// sides of that limit.
TEST_F(AnsiConsoleTest, TheWindowSelectedLongestAgoIsForgottenPastTheBound) {
  // Turns the first window's text red, selects the given number of other windows, then comes back
  // and returns the colour of a new character: 0x74 if the window was remembered, 0x70 if it had
  // to start afresh.
  auto colour_in_first_window_after = [this](int others) {
    select(1, 1, 80, 22);
    out("\x1b[31m");
    // A different right edge makes each one a separate window. The edges run from 10 to 9 +
    // others, so they stay on the 80-column screen only while kWindows is at most 71.
    for (int i = 0; i < others; ++i) select(1, 1, 10 + i, 2);
    select(1, 1, 80, 22);
    console.gotoxy(1, 1);
    out("*");
    return attr(1, 1);
  };
  // With one fewer than the limit, the first window and the others fill the table exactly and its
  // red survives. One more pushes it out, being the one selected longest ago.
  EXPECT_EQ(colour_in_first_window_after(AnsiDriver::kWindows - 1), 0x74);
  EXPECT_EQ(colour_in_first_window_after(AnsiDriver::kWindows), 0x70);
}

}  // namespace
}  // namespace pc
