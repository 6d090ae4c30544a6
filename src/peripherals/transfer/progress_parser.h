// What lrzsz says on its standard error with -vv, turned into the state of a
// transfer: which file (n of those begun), bytes of total, the last message,
// retries, and how each file ended. lrzsz ends a progress line with CR and a
// message with LF, and sometimes runs a message on after a progress line
// without either; a line longer than kMaxLine is cut there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace peripherals::transfer {

struct FileOutcome {
  enum class Kind { kDone, kSkipped, kRefused, kCancelled };
  Kind kind = Kind::kDone;
  std::string name;
  std::int64_t bytes = 0;
  bool operator==(const FileOutcome&) const = default;
};

struct Progress {
  std::string file;         // the file being moved, as lrzsz names it
  int files_begun = 0;      // its number
  std::int64_t bytes = 0;   // of it so far
  std::int64_t total = -1;  // its size, -1 when not told (XMODEM)
  int retries = 0;
  std::string message;  // lrzsz's last message
  std::vector<FileOutcome> outcomes;
  bool batch_over = false;  // a YMODEM sender is sending its empty last header
  bool finished = false;    // "Transfer complete" or "Transfer incomplete"
  bool complete = false;    // the former
  bool cancelled = false;   // a signal, or the other side cancelled
};

class ProgressParser {
 public:
  static constexpr std::size_t kMaxLine = 256;

  void feed(const char* data, std::size_t size);
  // The stream has ended: a last line without its end is read too.
  void finish();
  const Progress& progress() const { return progress_; }

 private:
  void line(const std::string& text);
  void end_file(FileOutcome::Kind kind);

  std::string pending_;
  bool file_open_ = false;
  Progress progress_;
};

}  // namespace peripherals::transfer
