// Line-buffered standard input edited at the console, and teletype standard
// output.
#include <gtest/gtest.h>

#include <string>

#include "console_cpu.h"
#include "pc/conio.h"
#include "pc/dos_io.h"

namespace pc {
namespace {

using StdinTest = testing::CpuTest;
using testing::Record;

Record record;

void read_chars_forever() {
  gotoxy(20, 15);
  for (;;) record.add(read_stdin_char());
}

TEST_F(StdinTest, ACharacterReadWaitsForEnterAndLeavesTheRestPending) {
  run(read_chars_forever);
  type("xyz");
  EXPECT_TRUE(record.values().empty());
  EXPECT_EQ(text(19, 23, 15), " xyz ");  // echoed at the cursor
  type("\r");
  // One read took 'x'; each later read closed at once on a pending character.
  EXPECT_EQ(record.values(), (std::vector<int>{'x', 'y', 'z', '\n'}));
  EXPECT_EQ(cursor(), std::make_pair(1, 16));  // Enter echoed CR LF
  type("\r");                                  // an empty line is its line end
  EXPECT_EQ(record.values(), (std::vector<int>{'x', 'y', 'z', '\n', '\n'}));
}

TEST_F(StdinTest, BackspaceEditsTheLineAndRingsOnAnEmptyOne) {
  run(read_chars_forever);
  type("\b");
  EXPECT_EQ(bells(), 1u);
  EXPECT_EQ(cursor(), std::make_pair(20, 15));
  type("ab\bc");
  key(key::kF1);  // extended keys do not edit a line
  key(key::for_char(27));
  EXPECT_EQ(text(20, 22, 15), "ac ");
  EXPECT_EQ(cursor(), std::make_pair(22, 15));
  type("\b\b\b");
  EXPECT_EQ(text(20, 22, 15), "   ");
  EXPECT_EQ(bells(), 2u);
  type("q\r");
  EXPECT_EQ(record.values(), (std::vector<int>{'q', '\n'}));
}

void read_line_in_field() {
  gotoxy(10, 5);
  char buffer[6];
  record.add(std::string(read_stdin_line(buffer, 5, 3)));
}

class FieldTest : public testing::CpuTest {
 protected:
  void SetUp() override {
    machine.video().fill(0, 0, 79, 24, Cell{'.', 0x07});
    run(read_line_in_field);
  }
  void expect_row(const std::string& field, std::pair<int, int> at) {
    EXPECT_EQ(text(1, 80, 5), std::string(9, '.') + field + std::string(68, '.'));
    EXPECT_EQ(cursor(), at);
  }
};

TEST_F(FieldTest, TheFieldShowsTheLastCharactersTypedAndNothingBeyondIt) {
  type("ab");
  expect_row("ab.", {12, 5});
  type("cd");
  expect_row("bcd", {13, 5});  // the cursor rests just after the field
  type("e");
  expect_row("cde", {13, 5});
  type("\b");
  expect_row("bcd", {13, 5});
  type("\b");
  expect_row("abc", {13, 5});
  type("\b");
  expect_row("ab ", {12, 5});
  EXPECT_EQ(bells(), 0u);
  type("\r");
  EXPECT_EQ(record.texts(), (std::vector<std::string>{"ab"}));
}

TEST_F(FieldTest, CharactersBeyondTheMaximumAreRefusedWithTheBell) {
  type("abcdefg");
  EXPECT_EQ(bells(), 2u);
  expect_row("cde", {13, 5});
  type("\bX\r");
  EXPECT_EQ(record.texts(), (std::vector<std::string>{"abcdX"}));
}

TEST_F(StdinTest, ALineReadTakesWhatIsPendingFirst) {
  run([] {
    record.add(read_stdin_char());
    char buffer[4];
    record.add(std::string(read_stdin_line(buffer, 3, 3)));  // the rest, at once
    record.add(std::string(read_stdin_line(buffer, 3, 3)));  // a new line
  });
  type("x12345\r");
  EXPECT_EQ(record.values(), (std::vector<int>{'x'}));
  EXPECT_EQ(record.texts(), (std::vector<std::string>{"123"}));  // cut to its maximum
  type("ok\r");
  EXPECT_EQ(record.texts(), (std::vector<std::string>{"123", "ok"}));
}

TEST_F(StdinTest, AStdoutLineIsTeletypeTextEndingWithCrLf) {
  gotoxy(30, 3);
  write_stdout_line("\nBad port designation");
  EXPECT_EQ(text(30, 31, 3), "  ");
  EXPECT_EQ(text(1, 21, 4), "Bad port designation ");
  EXPECT_EQ(cursor(), std::make_pair(1, 5));
  write_stdout_line("two\nrows");
  EXPECT_EQ(text(1, 4, 5), "two ");
  EXPECT_EQ(text(1, 5, 6), "rows ");
  EXPECT_EQ(cursor(), std::make_pair(1, 7));
}

}  // namespace
}  // namespace pc
