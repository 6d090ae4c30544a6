// The --capture file: every byte that crosses a wired line, as readable text
// (time, port, direction, hex and printable characters). Lines hand their
// bytes over (on the CPU, the UART's in the middle of its work) into a
// bounded queue; a writer thread of the log's own formats and writes them
// without blocking, so no file I/O ever holds up the CPU and a file that
// stops taking bytes (a FIFO nobody reads) can neither grow the queue nor
// hold up the end of the run.
#pragma once
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pc/mutex.h"
#include "pc/thread_annotations.h"
#include "peripherals/capture/capture_queue.h"

namespace peripherals {

class CaptureLog {
 public:
  using Direction = CaptureQueue::Direction;

  // Records the writer may fall behind by: 256 KiB of line traffic, about
  // 0.5 MiB of memory.
  static constexpr std::size_t kPendingRecords = 16384;
  // How long stop() gives the file to take what is still pending.
  static constexpr std::chrono::milliseconds kStopTimeout{500};

  // Opens (truncates) path and writes the file's header; throws LineError
  // naming the file when it cannot do either.
  explicit CaptureLog(const std::string& path, std::size_t pending_records = kPendingRecords);
  ~CaptureLog();  // stop(), unless it was called
  CaptureLog(const CaptureLog&) = delete;
  CaptureLog& operator=(const CaptureLog&) = delete;

  // The number that record() takes for a port of this name; before the lines
  // start.
  std::uint8_t add_port(std::string name);
  // Any thread, never blocks for long. Bytes the queue has no room for are
  // dropped, counted, and the count written into the file when it takes
  // bytes again: "# 1234 bytes from ... to ... are missing: ...".
  void record(std::uint8_t port, Direction direction, std::uint64_t at_us, const std::uint8_t* data,
              std::size_t size);
  // The clock reading that the times in the file count from; the first call
  // (the first line to power on) sets it.
  void set_origin_us(std::uint64_t origin_us);

  // Ends the capture: later records are ignored, the writer has `timeout` to
  // write what is pending, and the file is closed. Returns the line for
  // standard error (with its newline) when a write failed, which ended the
  // capture there, or when bytes are missing that the file does not say;
  // empty otherwise. Only the first call does anything.
  std::string stop(std::chrono::milliseconds timeout = kStopTimeout);

  // Bytes per text line.
  static constexpr std::size_t kBytesPerLine = CaptureQueue::kBytesPerRecord;
  // One text line, without its newline: "   12.345678 COM2 in  41 54 0D ...  AT."
  static std::string format_line(std::uint64_t at_us, std::string_view port, Direction direction,
                                 const std::uint8_t* data, std::size_t size);
  // The line for bytes the queue dropped, without its newline.
  static std::string format_gap(const CaptureQueue::Gap& gap);

 private:
  enum class Outcome { kWritten, kFailed, kTimedOut };

  void write_loop();
  Outcome write_batch(const std::vector<CaptureQueue::Record>& records,
                      const CaptureQueue::Gap& gap);
  Outcome write_all(const std::string& text, std::size_t& written);
  bool wait_writable();

  const std::string path_;
  int fd_ = -1;
  std::atomic<std::uint64_t> origin_us_{kNoOrigin};
  static constexpr std::uint64_t kNoOrigin = ~std::uint64_t{0};
  std::vector<std::string> ports_;  // by number; set before the writer sees records

  // Between the CPU, which records, and the writer.
  pc::Mutex mutex_ ;
  std::condition_variable wake_;
  CaptureQueue queue_ GUARDED_BY(mutex_);
  bool stopping_ GUARDED_BY(mutex_) = false;
  // A write failed or stop() timed out: nothing more is taken.
  bool writer_ended_ GUARDED_BY(mutex_) = false;
  std::chrono::steady_clock::time_point deadline_ GUARDED_BY(mutex_);
  // The writer's until it has returned.
  int write_error_ = 0;
  std::uint64_t missed_bytes_ = 0;  // not in the file, and not said there either
  std::thread writer_;
};

}  // namespace peripherals
