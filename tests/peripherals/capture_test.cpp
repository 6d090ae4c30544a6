// Line capture: the format of one text line, and the whole program on the
// virtual PC through a capturing line, whose file must hold every byte both
// ways, at the time it crossed, while the program sees exactly what it would
// without the capture.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "main/main.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/test_line.h"
#include "peripherals/capture/capture_line.h"
#include "peripherals/capture/capture_log.h"
#include "peripherals/lines/line_error.h"

namespace peripherals {
namespace {

namespace fs = std::filesystem;

TEST(CaptureFormat, OneLineHasTimePortDirectionHexAndText) {
  const std::uint8_t bytes[] = {'O', 'K', '\r', '\n', 0x1B, 0xFF};
  EXPECT_EQ(CaptureLog::format_line(12'345'678, "COM2", CaptureLog::Direction::kIn, bytes, sizeof bytes),
            "    12.345678 COM2 in  4F 4B 0D 0A 1B FF" + std::string(32, ' ') + "OK....");
  const std::uint8_t at[] = {'A', 'T'};
  EXPECT_EQ(CaptureLog::format_line(5, "COM1", CaptureLog::Direction::kOut, at, sizeof at),
            "     0.000005 COM1 out 41 54" + std::string(44, ' ') + "AT");
}

TEST(CaptureFile, AFileThatCannotBeOpenedIsNamedInTheError) {
  try {
    CaptureLog log("/nonexistent/dir/capture.txt");
    FAIL() << "opened";
  } catch (const LineError& error) {
    EXPECT_STREQ(error.what(), "cannot open capture file /nonexistent/dir/capture.txt: no such file or directory "
                 "(does its directory exist?)");
  }
}

// One parsed text line of the file.
struct Entry {
  std::uint64_t at_us;
  std::string port;
  std::string direction;
  std::string bytes;
};

std::vector<Entry> read_capture(const fs::path& path) {
  constexpr std::size_t kHexColumn = 23;
  std::vector<Entry> entries;
  std::ifstream in(path);
  std::string text;
  while (std::getline(in, text)) {
    if (text.empty() || text[0] == '#') continue;
    std::istringstream head(text.substr(0, kHexColumn));
    std::string seconds;
    Entry entry;
    head >> seconds >> entry.port >> entry.direction;
    const auto dot = seconds.find('.');
    entry.at_us = std::stoull(seconds.substr(0, dot)) * 1'000'000 + std::stoull(seconds.substr(dot + 1));
    std::istringstream hex(text.substr(kHexColumn, CaptureLog::kBytesPerLine * 3));
    std::string pair;
    while (hex >> pair) entry.bytes.push_back(static_cast<char>(std::stoi(pair, nullptr, 16)));
    entries.push_back(entry);
  }
  return entries;
}

class CapturedProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = fs::path(::testing::TempDir()) / ("capture-" + std::to_string(::getpid()) + ".txt");
    log_ = std::make_unique<CaptureLog>(path_.string());
    auto test_line = std::make_unique<pc::TestLine>(clock_);
    line_ = test_line.get();
    capture_ = std::make_unique<CaptureLine>(std::move(test_line), "COM2", *log_);
    machine_ = std::make_unique<pc::Machine>(clock_, pc::MachineOptions{.pace = true});
    machine_->wire(pc::Machine::kCom2Base, *capture_);
    machine_->power_on();
  }
  void TearDown() override { fs::remove(path_); }

  std::vector<Entry> finish() {
    machine_->power_off();
    log_->flush();
    return read_capture(path_);
  }

  fs::path path_;
  pc::TestClock clock_;
  std::unique_ptr<CaptureLog> log_;
  pc::TestLine* line_ = nullptr;
  std::unique_ptr<CaptureLine> capture_;
  std::unique_ptr<pc::Machine> machine_;
};

TEST_F(CapturedProgram, RecordsEveryByteBothWaysAtItsTime) {
  // The host answers the initialisation string as a modem would.
  line_->set_responder([&](std::uint8_t byte) {
    if (byte == '\r') line_->inject("\r\nOK\r\n");
  });
  machine_->launch(program::main);
  machine_->wait_until_idle();
  line_->set_responder(nullptr);
  const std::string host = "Welcome\x1b[2J\x01\xfe to the host, a line longer than sixteen bytes\r\n";
  line_->inject(host);
  machine_->wait_until_idle();

  const std::vector<pc::TestLine::Sent> sent = line_->sent_log();
  ASSERT_FALSE(sent.empty());
  std::string out, in;
  std::size_t out_index = 0;
  std::uint64_t last_us = 0;
  for (const Entry& entry : finish()) {
    EXPECT_EQ(entry.port, "COM2");
    EXPECT_GE(entry.at_us, last_us);
    last_us = entry.at_us;
    ASSERT_FALSE(entry.bytes.empty());
    ASSERT_LE(entry.bytes.size(), CaptureLog::kBytesPerLine);
    if (entry.direction == "out") {
      // A line's time is that of its first byte.
      ASSERT_LT(out_index, sent.size());
      EXPECT_EQ(entry.at_us, sent[out_index].at_us) << "byte " << out_index;
      out_index += entry.bytes.size();
      out += entry.bytes;
    } else {
      ASSERT_EQ(entry.direction, "in");
      in += entry.bytes;
    }
  }
  EXPECT_EQ(out, line_->sent());
  EXPECT_EQ(out, "ate0 s7=70 s11=55 v1 x1 s0=0\r");
  EXPECT_EQ(in, "\r\nOK\r\n" + host);
}

}  // namespace
}  // namespace peripherals
