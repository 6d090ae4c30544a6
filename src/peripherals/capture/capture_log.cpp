// The capture log's formatting and its writer thread.
#include "peripherals/capture/capture_log.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "peripherals/line_error.h"

namespace peripherals {

namespace {

constexpr const char* kHeader =
    "# dialterm line capture: seconds since power-on, port, in (line to UART) or\n"
    "# out (UART to line), the bytes in hex, the bytes as text ('.' if not printable)\n";
// Records formatted and written at a time, which bounds the writer's text.
constexpr std::size_t kRecordsPerWrite = 256;
// How often a writer waiting for a file that takes nothing looks whether it
// is to give up.
constexpr int kPollSliceMs = 50;

std::string seconds(std::uint64_t at_us) {
  char text[32];
  std::snprintf(text, sizeof text, "%llu.%06llu", static_cast<unsigned long long>(at_us / 1000000),
                static_cast<unsigned long long>(at_us % 1000000));
  return text;
}

}  // namespace

CaptureLog::CaptureLog(const std::string& path, std::size_t pending_records)
    : path_(path), queue_(pending_records) {
  // Non-blocking, so that a FIFO nobody reads is refused here rather than
  // waited for in open(), silently, before the screen.
  fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NONBLOCK, 0666);
  if (fd_ < 0 && errno == ENXIO) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode)) {
      throw LineError("cannot open capture file " + path +
                      ": it is a FIFO that nobody reads (start its reader first)");
    }
    errno = ENXIO;
  }
  if (fd_ < 0) {
    throw system_error("open capture file", path, errno,
                       {{ENOENT, "does its directory exist?"},
                        {EACCES, "choose a file you may write"},
                        {EISDIR, "name a file, not a directory"}});
  }
  // The header goes out before the run starts, so that a file that takes no
  // bytes at all (/dev/full) is told at once, like one that cannot be opened.
  const int flags = ::fcntl(fd_, F_GETFL);
  ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  const std::string header = kHeader;
  const ssize_t n = ::write(fd_, header.data(), header.size());
  if (n != static_cast<ssize_t>(header.size())) {
    const int error = n < 0 ? errno : EIO;
    ::close(fd_);
    throw system_error("write capture file", path, error);
  }
  // From here on a write never blocks: the writer waits for room in poll(),
  // where it can give up.
  ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
  writer_ = std::thread([this] {
    pthread_setname_np(pthread_self(), "capture");
    write_loop();
  });
}

CaptureLog::~CaptureLog() { stop(); }

std::uint8_t CaptureLog::add_port(std::string name) {
  pc::MutexLock lock(mutex_);
  ports_.push_back(std::move(name));
  return static_cast<std::uint8_t>(ports_.size() - 1);
}

void CaptureLog::record(std::uint8_t port, Direction direction, std::uint64_t at_us,
                        const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const std::uint64_t origin_us = origin_us_.load();
  if (origin_us != kNoOrigin && at_us >= origin_us) at_us -= origin_us;
  bool was_empty;
  {
    pc::MutexLock lock(mutex_);
    if (stopping_ || writer_ended_) return;
    was_empty = queue_.empty();
    queue_.push(port, direction, at_us, data, size);
  }
  // The writer waits only for an empty queue.
  if (was_empty) wake_.notify_one();
}

void CaptureLog::set_origin_us(std::uint64_t origin_us) {
  std::uint64_t none = kNoOrigin;
  origin_us_.compare_exchange_strong(none, origin_us);
}

std::string CaptureLog::stop(std::chrono::milliseconds timeout) {
  {
    pc::MutexLock lock(mutex_);
    if (stopping_) return {};
    stopping_ = true;
    deadline_ = std::chrono::steady_clock::now() + timeout;
  }
  wake_.notify_one();
  writer_.join();
  ::close(fd_);

  // What the writer did not get to.
  std::vector<CaptureQueue::Record> left;
  CaptureQueue::Gap gap;
  {
    pc::MutexLock lock(mutex_);
    queue_.take(left, gap);
  }
  std::uint64_t missed = missed_bytes_ + gap.bytes;
  for (const CaptureQueue::Record& record : left) missed += record.size;

  if (write_error_ != 0) {
    return std::string("dialterm: ") +
           system_error("write capture file", path_, write_error_).what() +
           "; the capture ended there\n";
  }
  if (missed != 0) {
    return "dialterm: capture file " + path_ + ": the last " + std::to_string(missed) +
           " bytes are missing: the file did not take them in time\n";
  }
  return {};
}

std::string CaptureLog::format_line(std::uint64_t at_us, std::string_view port, Direction direction,
                                    const std::uint8_t* data, std::size_t size) {
  char head[64];
  std::snprintf(head, sizeof head, "%6llu.%06llu %-4.*s %-3s ",
                static_cast<unsigned long long>(at_us / 1000000),
                static_cast<unsigned long long>(at_us % 1000000), static_cast<int>(port.size()),
                port.data(), direction == Direction::kIn ? "in" : "out");
  std::string line = head;
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (std::size_t i = 0; i < kBytesPerLine; ++i) {
    if (i < size) {
      line += kHex[data[i] >> 4];
      line += kHex[data[i] & 0x0F];
      line += ' ';
    } else {
      line += "   ";
    }
  }
  line += ' ';
  for (std::size_t i = 0; i < size; ++i) {
    line += (data[i] >= 0x20 && data[i] < 0x7F) ? static_cast<char>(data[i]) : '.';
  }
  return line;
}

std::string CaptureLog::format_gap(const CaptureQueue::Gap& gap) {
  return "# " + std::to_string(gap.bytes) + " bytes from " + seconds(gap.first_us) + " to " +
         seconds(gap.last_us) + " are missing: the file did not take them in time";
}

void CaptureLog::write_loop() {
  // A FIFO whose reader has gone fails the write with EPIPE, which ends the
  // capture; the signal must not end the process.
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);

  std::vector<CaptureQueue::Record> records;
  CaptureQueue::Gap gap;
  pc::MutexLock lock(mutex_);
  for (;;) {
    lock.wait(wake_, [&]() REQUIRES(mutex_) { return stopping_ || !queue_.empty(); });
    if (queue_.empty()) return;
    queue_.take(records, gap);
    lock.unlock();
    const Outcome outcome = write_batch(records, gap);
    lock.lock();
    if (outcome != Outcome::kWritten) {
      writer_ended_ = true;
      return;
    }
  }
}

CaptureLog::Outcome CaptureLog::write_batch(const std::vector<CaptureQueue::Record>& records,
                                            const CaptureQueue::Gap& gap) {
  std::string text;
  std::vector<std::size_t> line_ends;  // where each record's line ends in text
  for (std::size_t first = 0; first < records.size(); first += kRecordsPerWrite) {
    const std::size_t end = std::min(records.size(), first + kRecordsPerWrite);
    text.clear();
    line_ends.clear();
    for (std::size_t i = first; i < end; ++i) {
      const CaptureQueue::Record& r = records[i];
      text += format_line(r.at_us, ports_[r.port], r.direction, r.bytes.data(), r.size);
      text += '\n';
      line_ends.push_back(text.size());
    }
    std::size_t written = 0;
    const Outcome outcome = write_all(text, written);
    if (outcome != Outcome::kWritten) {
      // Every record whose line did not go out whole is missing, and so is
      // the rest of the batch.
      for (std::size_t i = first; i < records.size(); ++i) {
        if (i >= end || line_ends[i - first] > written) missed_bytes_ += records[i].size;
      }
      missed_bytes_ += gap.bytes;
      return outcome;
    }
  }
  if (gap.bytes == 0) return Outcome::kWritten;
  text = format_gap(gap) + "\n";
  std::size_t written = 0;
  const Outcome outcome = write_all(text, written);
  if (outcome != Outcome::kWritten) missed_bytes_ += gap.bytes;
  return outcome;
}

CaptureLog::Outcome CaptureLog::write_all(const std::string& text, std::size_t& written) {
  while (written < text.size()) {
    const ssize_t n = ::write(fd_, text.data() + written, text.size() - written);
    if (n > 0) {
      written += static_cast<std::size_t>(n);
    } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!wait_writable()) return Outcome::kTimedOut;
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      write_error_ = n < 0 ? errno : EIO;
      return Outcome::kFailed;
    }
  }
  return Outcome::kWritten;
}

bool CaptureLog::wait_writable() {
  for (;;) {
    int timeout_ms = kPollSliceMs;
    {
      pc::MutexLock lock(mutex_);
      if (stopping_) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(
            deadline_ - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        timeout_ms = static_cast<int>(std::min<long long>(left.count(), kPollSliceMs));
      }
    }
    pollfd ready{fd_, POLLOUT, 0};
    // Room, or an error that the next write reports.
    if (::poll(&ready, 1, timeout_ms) > 0) return true;
  }
}

}  // namespace peripherals
