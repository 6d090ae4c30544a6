// Line-buffered standard input edited at the console, and teletype standard
// output.
#include <gtest/gtest.h>

#include <string>

#include "dos/conio.h"
#include "dos/stdio.h"
#include "support/rig_test.h"

namespace pc {
namespace {

using StdinTest = support::RigTest;
support::Record& record = support::g_record;

void read_chars_forever() {
  gotoxy(20, 15);
  for (;;) record.add(read_stdin_char());
}

TEST_F(StdinTest, ACharacterReadWaitsForEnterAndLeavesTheRestPending) {
  rig.run(read_chars_forever);
  rig.type("xyz");
  EXPECT_TRUE(record.values().empty());
  EXPECT_EQ(rig.text(19, 23, 15), " xyz ");  // echoed at the cursor
  rig.type("\r");
  // One read took 'x'; each later read closed at once on a pending character.
  EXPECT_EQ(record.values(), (std::vector<int>{'x', 'y', 'z', '\n'}));
  EXPECT_EQ(rig.cursor(), std::make_pair(1, 16));  // Enter echoed CR LF
  rig.type("\r");                                  // an empty line is its line end
  EXPECT_EQ(record.values(), (std::vector<int>{'x', 'y', 'z', '\n', '\n'}));
}

TEST_F(StdinTest, BackspaceEditsTheLineAndRingsOnAnEmptyOne) {
  rig.run(read_chars_forever);
  rig.type("\b");
  EXPECT_EQ(rig.bells(), 1u);
  EXPECT_EQ(rig.cursor(), std::make_pair(20, 15));
  rig.type("ab\bc");
  rig.key(key::kF1);  // extended keys do not edit a line
  rig.key(key::for_char(27));
  EXPECT_EQ(rig.text(20, 22, 15), "ac ");
  EXPECT_EQ(rig.cursor(), std::make_pair(22, 15));
  rig.type("\b\b\b");
  EXPECT_EQ(rig.text(20, 22, 15), "   ");
  EXPECT_EQ(rig.bells(), 2u);
  rig.type("q\r");
  EXPECT_EQ(record.values(), (std::vector<int>{'q', '\n'}));
}

void read_line_in_field() {
  gotoxy(10, 5);
  char buffer[6];
  record.add(std::string(read_stdin_line(buffer, 5, 3)));
}

class FieldTest : public support::RigTest {
 protected:
  void SetUp() override {
    rig.machine().video().fill(0, 0, 79, 24, Cell{'.', 0x07});
    rig.run(read_line_in_field);
  }
  void expect_row(const std::string& field, std::pair<int, int> at) {
    EXPECT_EQ(rig.text(1, 80, 5), std::string(9, '.') + field + std::string(68, '.'));
    EXPECT_EQ(rig.cursor(), at);
  }
};

TEST_F(FieldTest, TheFieldShowsTheLastCharactersTypedAndNothingBeyondIt) {
  rig.type("ab");
  expect_row("ab.", {12, 5});
  rig.type("cd");
  expect_row("bcd", {13, 5});  // the cursor rests just after the field
  rig.type("e");
  expect_row("cde", {13, 5});
  rig.type("\b");
  expect_row("bcd", {13, 5});
  rig.type("\b");
  expect_row("abc", {13, 5});
  rig.type("\b");
  expect_row("ab ", {12, 5});
  EXPECT_EQ(rig.bells(), 0u);
  rig.type("\r");
  EXPECT_EQ(record.texts(), (std::vector<std::string>{"ab"}));
}

TEST_F(FieldTest, CharactersBeyondTheMaximumAreRefusedWithTheBell) {
  rig.type("abcdefg");
  EXPECT_EQ(rig.bells(), 2u);
  expect_row("cde", {13, 5});
  rig.type("\bX\r");
  EXPECT_EQ(record.texts(), (std::vector<std::string>{"abcdX"}));
}

TEST_F(StdinTest, ALineReadTakesWhatIsPendingFirst) {
  rig.run([] {
    record.add(read_stdin_char());
    char buffer[4];
    record.add(std::string(read_stdin_line(buffer, 3, 3)));  // the rest, at once
    record.add(std::string(read_stdin_line(buffer, 3, 3)));  // a new line
  });
  rig.type("x12345\r");
  EXPECT_EQ(record.values(), (std::vector<int>{'x'}));
  EXPECT_EQ(record.texts(), (std::vector<std::string>{"123"}));  // cut to its maximum
  rig.type("ok\r");
  EXPECT_EQ(record.texts(), (std::vector<std::string>{"123", "ok"}));
}

TEST_F(StdinTest, AStdoutLineIsTeletypeTextEndingWithCrLf) {
  gotoxy(30, 3);
  write_stdout_line("\nBad port designation");
  EXPECT_EQ(rig.text(30, 31, 3), "  ");
  EXPECT_EQ(rig.text(1, 21, 4), "Bad port designation ");
  EXPECT_EQ(rig.cursor(), std::make_pair(1, 5));
  write_stdout_line("two\nrows");
  EXPECT_EQ(rig.text(1, 4, 5), "two ");
  EXPECT_EQ(rig.text(1, 5, 6), "rows ");
  EXPECT_EQ(rig.cursor(), std::make_pair(1, 7));
}

}  // namespace
}  // namespace pc
