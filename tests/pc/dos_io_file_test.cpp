// Text files in the current directory: opening, reading lines as fgets does
// in text mode, closing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "dos/stdio.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/dialterm-dos-io-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    previous_ = fs::current_path();
    fs::current_path(dir_);
  }
  // Closes what a test left open, so the next finds the table empty.
  void TearDown() override {
    for (int handle = 0; handle < kAnyHandle; ++handle) close_text_file(handle);
    fs::current_path(previous_);
    fs::remove_all(dir_);
  }
  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(name, std::ios::binary) << bytes;
  }
  // Every line read with a buffer of size bytes, joined with '|'.
  std::string read_all(int handle, int size) {
    std::string lines;
    char buffer[128];
    while (read_text_line(buffer, size, handle) != nullptr) lines += std::string(buffer) + "|";
    return lines;
  }

  static constexpr int kAnyHandle = 100;  // more than the library ever gives
  fs::path dir_;
  fs::path previous_;
};

TEST_F(TextFileTest, ReadsLinesLikeFgetsInTextMode) {
  struct Case {
    const char* bytes;
    int size;
    const char* lines;
  };
  const Case cases[] = {
      {"transmit ATZ\npause 1\n", 80, "transmit ATZ\n|pause 1\n|"},
      {"dos\r\nline\r\n", 80, "dos\n|line\n|"},  // CR LF is one line end
      {"lone\rcr\n", 80, "lone\rcr\n|"},
      {"no end", 80, "no end|"},
      {"abcdefgh\n", 4, "abc|def|gh\n|"},  // size - 1 at a time
      {"kept\n\x1A"
       "dropped\n",
       80, "kept\n|"},  // Ctrl+Z ends the file
      {"", 80, ""},
  };
  for (const Case& c : cases) {
    write("dial.cmd", c.bytes);
    const int handle = open_text_file("dial.cmd");
    ASSERT_GE(handle, 0);
    EXPECT_EQ(read_all(handle, c.size), c.lines) << "file \"" << c.bytes << "\"";
    close_text_file(handle);
  }
}

TEST_F(TextFileTest, OpenFailsForWhatIsNotAReadableFile) {
  EXPECT_EQ(open_text_file("dial.cmd"), -1);
  fs::create_directory("adir");
  EXPECT_EQ(open_text_file("adir"), -1);
  EXPECT_EQ(open_text_file(""), -1);
  write("locked", "x\n");
  fs::permissions("locked", fs::perms::none);
  if (geteuid() != 0) {  // root may read it anyway
    EXPECT_EQ(open_text_file("locked"), -1);
  }
}

TEST_F(TextFileTest, HandlesAreSmallIndependentAndReusedAfterClose) {
  write("one", "first\n");
  write("two", "second\n");
  const int a = open_text_file("one");
  const int b = open_text_file("two");
  ASSERT_GE(a, 0);
  ASSERT_GE(b, 0);
  EXPECT_NE(a, b);
  EXPECT_EQ(read_all(b, 80), "second\n|");
  EXPECT_EQ(read_all(a, 80), "first\n|");
  close_text_file(a);
  char buffer[8];
  EXPECT_EQ(read_text_line(buffer, sizeof buffer, a), nullptr);  // closed
  EXPECT_EQ(read_text_line(buffer, sizeof buffer, -1), nullptr);
  EXPECT_EQ(read_text_line(buffer, sizeof buffer, 1000), nullptr);
  close_text_file(-1);  // harmless
  EXPECT_EQ(open_text_file("one"), a);
}

TEST_F(TextFileTest, TooManyOpenFilesFailsUntilOneCloses) {
  write("f", "x\n");
  std::vector<int> handles;
  for (int handle; (handle = open_text_file("f")) != -1;) {
    handles.push_back(handle);
    ASSERT_LT(handles.size(), std::size_t{kAnyHandle}) << "no limit on open files";
  }
  ASSERT_FALSE(handles.empty());
  close_text_file(handles.back());
  EXPECT_EQ(open_text_file("f"), handles.back());
}

}  // namespace
}  // namespace pc
