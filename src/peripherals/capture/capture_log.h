// The --capture file: every byte that crosses a wired line, as readable text
// (time, port, direction, hex and printable characters). Lines hand their
// bytes over under the PC lock; a writer thread of the log's own formats and
// writes them, flushing as it goes, so no file I/O ever happens under that lock.
#pragma once
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace peripherals {

class CaptureLog {
 public:
  enum class Direction { kIn, kOut };  // into the UART from the line, or out of it

  // Opens (truncates) path; throws LineError naming the file when it cannot.
  explicit CaptureLog(const std::string& path);
  ~CaptureLog();  // writes what is still pending, then closes the file
  CaptureLog(const CaptureLog&) = delete;
  CaptureLog& operator=(const CaptureLog&) = delete;

  // Any thread, never blocks for long: appends to the pending records.
  void record(std::string_view port, Direction direction, std::uint64_t at_us,
              const std::uint8_t* data, std::size_t size);
  // The clock reading that the times in the file count from; the first call
  // (the first line to power on) sets it.
  void set_origin_us(std::uint64_t origin_us);
  // Waits until everything recorded so far is in the file.
  void flush();

  // Bytes per text line.
  static constexpr std::size_t kBytesPerLine = 16;
  // One text line, without its newline: "   12.345678 COM2 in  41 54 0D ...  AT."
  static std::string format_line(std::uint64_t at_us, std::string_view port, Direction direction,
                                 const std::uint8_t* data, std::size_t size);

 private:
  struct Record {
    std::uint64_t at_us;
    std::string port;
    Direction direction;
    std::vector<std::uint8_t> bytes;
  };

  void write_loop();
  void write_records(const std::vector<Record>& records);

  std::FILE* file_ = nullptr;
  std::atomic<std::uint64_t> origin_us_{kNoOrigin};
  static constexpr std::uint64_t kNoOrigin = ~std::uint64_t{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable written_;
  std::vector<Record> pending_;
  std::uint64_t recorded_ = 0;  // records handed over, and records in the file
  std::uint64_t written_count_ = 0;
  bool stopping_ = false;
  std::thread writer_;
};

}  // namespace peripherals
