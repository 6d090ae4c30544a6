// The capture log's formatting and its writer thread.
#include "peripherals/capture/capture_log.h"

#include <algorithm>
#include <cerrno>

#include "peripherals/lines/line_error.h"

namespace peripherals {

CaptureLog::CaptureLog(const std::string& path) {
  file_ = std::fopen(path.c_str(), "w");
  if (!file_) {
    throw system_error("open capture file", path, errno,
                       {{ENOENT, "does its directory exist?"}, {EACCES, "choose a file you may write"},
                        {EISDIR, "name a file, not a directory"}});
  }
  std::fputs("# dialterm line capture: seconds since power-on, port, in (line to UART) or\n"
             "# out (UART to line), the bytes in hex, the bytes as text ('.' if not printable)\n",
             file_);
  std::fflush(file_);
  writer_ = std::thread([this] { write_loop(); });
}

CaptureLog::~CaptureLog() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  writer_.join();
  std::fclose(file_);
}

void CaptureLog::record(std::string_view port, Direction direction, std::uint64_t at_us,
                        const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  const std::uint64_t origin_us = origin_us_.load();
  if (origin_us != kNoOrigin && at_us >= origin_us) at_us -= origin_us;
  {
    std::lock_guard lock(mutex_);
    // A byte at a time out of the UART: gather them into lines while the
    // writer has not taken the last one yet.
    if (!pending_.empty()) {
      Record& last = pending_.back();
      if (last.direction == direction && last.port == port &&
          last.bytes.size() + size <= kBytesPerLine) {
        last.bytes.insert(last.bytes.end(), data, data + size);
        return;
      }
    }
    pending_.push_back({at_us, std::string(port), direction, {data, data + size}});
    ++recorded_;
  }
  wake_.notify_one();
}

void CaptureLog::set_origin_us(std::uint64_t origin_us) {
  std::uint64_t none = kNoOrigin;
  origin_us_.compare_exchange_strong(none, origin_us);
}

void CaptureLog::flush() {
  std::unique_lock lock(mutex_);
  const std::uint64_t target = recorded_;
  written_.wait(lock, [&] { return written_count_ >= target; });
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

void CaptureLog::write_loop() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || !pending_.empty(); });
    if (pending_.empty() && stopping_) return;
    std::vector<Record> records;
    records.swap(pending_);
    lock.unlock();
    write_records(records);
    lock.lock();
    written_count_ += records.size();
    written_.notify_all();
  }
}

void CaptureLog::write_records(const std::vector<Record>& records) {
  for (const Record& record : records) {
    for (std::size_t at = 0; at < record.bytes.size(); at += kBytesPerLine) {
      const std::size_t size = std::min(kBytesPerLine, record.bytes.size() - at);
      std::string line =
          format_line(record.at_us, record.port, record.direction, record.bytes.data() + at, size);
      line += '\n';
      std::fwrite(line.data(), 1, line.size(), file_);
    }
  }
  std::fflush(file_);
}

}  // namespace peripherals
