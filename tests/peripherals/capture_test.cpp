// Line capture: the format of one text line; the whole program on the
// virtual PC through a capturing line, whose file must hold every byte both
// ways, at the time it crossed, while the program sees exactly what it would
// without the capture; and a file that stops taking bytes (a FIFO nobody
// reads, one whose reader went away), which costs counted bytes, never an
// unbounded queue or an end that does not come.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "main/main.h"
#include "pc/machine.h"
#include "peripherals/capture/capture_line.h"
#include "peripherals/capture/capture_log.h"
#include "peripherals/line_error.h"
#include "support/eventually.h"
#include "support/init_string.h"
#include "support/test_clock.h"
#include "support/test_line.h"

namespace peripherals {
namespace {

namespace fs = std::filesystem;

TEST(CaptureFormat, OneLineHasTimePortDirectionHexAndText) {
  const std::uint8_t bytes[] = {'O', 'K', '\r', '\n', 0x1B, 0xFF};
  EXPECT_EQ(
      CaptureLog::format_line(12'345'678, "COM2", CaptureLog::Direction::kIn, bytes, sizeof bytes),
      "    12.345678 COM2 in  4F 4B 0D 0A 1B FF" + std::string(32, ' ') + "OK....");
  const std::uint8_t at[] = {'A', 'T'};
  EXPECT_EQ(CaptureLog::format_line(5, "COM1", CaptureLog::Direction::kOut, at, sizeof at),
            "     0.000005 COM1 out 41 54" + std::string(44, ' ') + "AT");
}

TEST(CaptureFile, AFileThatCannotBeOpenedOrWrittenAtAllIsNamedInTheError) {
  const struct {
    const char* path;
    const char* error;
  } cases[] = {
      {"/nonexistent/dir/capture.txt",
       "cannot open capture file /nonexistent/dir/capture.txt: no such file or directory "
       "(does its directory exist?)"},
      {"/dev/full", "cannot write capture file /dev/full: no space left on device"},
  };
  for (const auto& c : cases) {
    try {
      CaptureLog log(c.path);
      ADD_FAILURE() << c.path << " taken";
    } catch (const LineError& error) {
      EXPECT_STREQ(error.what(), c.error);
    }
  }
}

// A FIFO that nobody reads is refused at once with what to do, where open()
// would wait for a reader, silently, before the screen comes up.
TEST(CaptureFile, AFifoThatNobodyReadsIsRefusedAtOnce) {
  const fs::path fifo =
      fs::path(::testing::TempDir()) / ("capture-unread-" + std::to_string(::getpid()));
  fs::remove(fifo);
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  try {
    CaptureLog log(fifo.string());
    ADD_FAILURE() << "taken";
  } catch (const LineError& error) {
    EXPECT_EQ(std::string(error.what()),
              "cannot open capture file " + fifo.string() +
                  ": it is a FIFO that nobody reads (start its reader first)");
  }
  fs::remove(fifo);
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
    entry.at_us =
        std::stoull(seconds.substr(0, dot)) * 1'000'000 + std::stoull(seconds.substr(dot + 1));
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
    auto test_line = std::make_unique<support::TestLine>(clock_);
    line_ = test_line.get();
    capture_ = std::make_unique<CaptureLine>(std::move(test_line), "COM2", *log_);
    machine_ = std::make_unique<pc::Machine>(clock_, pc::MachineOptions{.pace = true});
    machine_->wire(pc::Machine::kCom2Base, *capture_);
    machine_->power_on();
  }
  void TearDown() override { fs::remove(path_); }

  std::vector<Entry> finish() {
    machine_->power_off();
    EXPECT_EQ(log_->stop(), "");
    return read_capture(path_);
  }

  fs::path path_;
  support::TestClock clock_;
  std::unique_ptr<CaptureLog> log_;
  support::TestLine* line_ = nullptr;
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
  const std::string host =
      "Welcome\x1b[2J\x01\xfe to the host, a line longer than sixteen bytes\r\n";
  line_->inject(host);
  machine_->wait_until_idle();

  const std::vector<support::TestLine::Sent> sent = line_->sent_log();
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
  EXPECT_EQ(out, support::kInitString);
  EXPECT_EQ(in, "\r\nOK\r\n" + host);
}

// The capture file as a FIFO whose reader is the test: it reads, stops
// reading, or goes away. The log is given room for 64 records, whose lines
// are more than the pipe holds.
class CaptureFifo : public ::testing::Test {
 protected:
  static constexpr std::size_t kRoom = 64;
  static constexpr int kPipeSize = 4096;
  static constexpr std::size_t kRecordedBytes = 200 * 1024;  // far past the pipe and the queue

  void SetUp() override {
    path_ = fs::path(::testing::TempDir()) / ("capture-fifo-" + std::to_string(::getpid()));
    fs::remove(path_);
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    reader_ = ::open(path_.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader_, 0);
    ASSERT_EQ(::fcntl(reader_, F_SETPIPE_SZ, kPipeSize), kPipeSize);
    log_ = std::make_unique<CaptureLog>(path_.string(), kRoom);
    port_ = log_->add_port("COM2");
  }
  void TearDown() override {
    log_.reset();
    if (reader_ >= 0) ::close(reader_);
    fs::remove(path_);
  }

  // Records of 16 bytes (text and NULs), 1 ms apart, from at_us on.
  void record(std::size_t bytes, std::uint64_t& at_us, const std::string& text = "data") {
    std::uint8_t data[CaptureLog::kBytesPerLine] = {};
    std::copy(text.begin(), text.end(), data);
    for (std::size_t done = 0; done < bytes; done += sizeof data, at_us += 1000) {
      log_->record(port_, CaptureLog::Direction::kIn, at_us, data, sizeof data);
    }
  }
  // Reads what the FIFO holds now.
  void drain() {
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(reader_, buffer, sizeof buffer)) > 0)
      read_.append(buffer, static_cast<std::size_t>(n));
  }
  // Reads until the file's text ends with `tail`, for at most 5 s.
  bool drain_until(const std::string& tail) {
    return support::eventually(
        [&] {
          drain();
          return read_.size() >= tail.size() &&
                 read_.compare(read_.size() - tail.size(), tail.size(), tail) == 0;
        },
        std::chrono::seconds(5), std::chrono::milliseconds(5));
  }

  // What the file says: the bytes of its whole record lines, the bytes its
  // gap lines say are missing, and the order of their times.
  struct Contents {
    std::uint64_t recorded = 0;
    std::uint64_t missing = 0;
    int gaps = 0;
    bool in_order = true;
  };
  Contents contents() const {
    Contents c;
    std::uint64_t last_us = 0;
    auto take_time = [&](std::uint64_t at_us) {
      if (at_us < last_us) c.in_order = false;
      last_us = at_us;
    };
    auto micros = [](const std::string& seconds) {
      const auto dot = seconds.find('.');
      return std::stoull(seconds.substr(0, dot)) * 1'000'000 + std::stoull(seconds.substr(dot + 1));
    };
    std::istringstream in(read_.substr(0, read_.rfind('\n') + 1));  // whole lines only
    std::string line;
    while (std::getline(in, line)) {
      unsigned long long bytes = 0;
      char from[32], to[32];
      if (std::sscanf(line.c_str(), "# %llu bytes from %31s to %31s are missing:", &bytes, from,
                      to) == 3) {
        ++c.gaps;
        c.missing += bytes;
        take_time(micros(from));
        take_time(micros(to));
      } else if (!line.empty() && line[0] != '#') {
        std::istringstream fields(line);
        std::string seconds;
        fields >> seconds;
        take_time(micros(seconds));
        c.recorded += CaptureLog::kBytesPerLine;
      }
    }
    return c;
  }

  fs::path path_;
  int reader_ = -1;
  std::unique_ptr<CaptureLog> log_;
  std::uint8_t port_ = 0;
  std::string read_;
};

TEST_F(CaptureFifo, BytesItCannotTakeInTimeAreCountedAndTheCountWrittenWhenItTakesBytesAgain) {
  std::uint64_t at_us = 0;
  record(kRecordedBytes, at_us);  // nobody reads meanwhile

  // Read again, the file gets the count, then what comes after it. The
  // writer may have taken a batch, with a gap of its own, while the records
  // still came: "after" waits until every byte recorded is in the file or
  // counted missing, or it would fall into the last gap.
  ASSERT_TRUE(support::eventually(
      [&] {
        drain();
        const Contents c = contents();
        return c.recorded + c.missing == kRecordedBytes;
      },
      std::chrono::seconds(5), std::chrono::milliseconds(5)))
      << read_.size();
  ASSERT_NE(read_.find("are missing: the file did not take them in time\n"), std::string::npos);
  record(CaptureLog::kBytesPerLine, at_us, "after");
  ASSERT_TRUE(drain_until(" after...........\n"))
      << read_.substr(read_.size() - std::min<std::size_t>(read_.size(), 500));
  EXPECT_EQ(log_->stop(), "");

  const Contents c = contents();
  EXPECT_GE(c.gaps, 1);
  EXPECT_GT(c.missing, 0u);
  EXPECT_TRUE(c.in_order);
  EXPECT_EQ(c.recorded + c.missing, kRecordedBytes + CaptureLog::kBytesPerLine);
}

TEST_F(CaptureFifo, StoppingGivesUpOnAFileThatTakesNothingAndSaysHowManyBytesAreMissing) {
  std::uint64_t at_us = 0;
  record(kRecordedBytes, at_us);

  const auto started = std::chrono::steady_clock::now();
  const std::string said = log_->stop(std::chrono::milliseconds(100));
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  drain();
  // What the file has, what it says is missing, and what stop() says is
  // missing after it are all the bytes recorded.
  const Contents c = contents();
  ASSERT_LT(c.recorded + c.missing, kRecordedBytes);
  EXPECT_EQ(said, "dialterm: capture file " + path_.string() + ": the last " +
                      std::to_string(kRecordedBytes - c.recorded - c.missing) +
                      " bytes are missing: the file did not take them in time\n");
}

TEST_F(CaptureFifo, AReaderThatGoesAwayEndsTheCaptureWithTheErrorSaid) {
  drain();
  ::close(reader_);
  reader_ = -1;
  std::uint64_t at_us = 0;
  record(CaptureLog::kBytesPerLine, at_us);
  EXPECT_EQ(log_->stop(), "dialterm: cannot write capture file " + path_.string() +
                              ": broken pipe; the capture ended there\n");
}

}  // namespace
}  // namespace peripherals
