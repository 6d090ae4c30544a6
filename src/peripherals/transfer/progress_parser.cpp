// lrzsz's -vv lines, by their fixed words.
#include "peripherals/transfer/progress_parser.h"

#include <cstdio>
#include <cstring>

namespace peripherals::transfer {
namespace {

// Splits lrzsz's stderr stream into lines and folds each one into a single Progress. feed()
// gathers characters in pending_ across calls and hands each ended line to line(), which tests the
// known wordings in order; a match mostly returns, and what none claims becomes the last message.
// file_open_ links a line that begins a file to the later one that ends it, so that end_file()
// records one outcome for it. finish() comes last, once the stream has ended.
bool starts(const std::string& text, const char* word) {
  return text.compare(0, std::strlen(word), word) == 0;
}

// "Bytes Sent: 1024/ 200000" or "Bytes received:  200000" and the like: the
// count and, when given, the total.
bool parse_counts(const char* text, std::int64_t& bytes, std::int64_t& total) {
  long long done = 0;
  long long all = 0;
  // In "1024/ 200000" the second %lld skips the space, giving 1024 and 200000. With a single
  // number total is left alone, so a size learnt earlier stays.
  if (std::sscanf(text, "%lld/%lld", &done, &all) == 2) {
    bytes = done;
    total = all;
    return true;
  }
  if (std::sscanf(text, "%lld", &done) == 1) {
    bytes = done;
    return true;
  }
  return false;
}

std::string trimmed(const std::string& text) {
  std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  std::size_t last = text.find_last_not_of(' ');
  return text.substr(first, last - first + 1);
}

}  // namespace

// A line may be split anywhere between calls: "Transfer comp" and then "lete" with LF are read as
// one. CR followed by LF yields an extra empty line, which line() drops.
void ProgressParser::feed(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    const char ch = data[i];
    if (ch == '\r' || ch == '\n') {
      line(pending_);
      pending_.clear();
    } else if (pending_.size() < kMaxLine) {
      pending_ += ch;
    }
  }
}

void ProgressParser::finish() {
  line(pending_);
  pending_.clear();
  // Checked after the last line is read, since that line may itself report the cancel. A file
  // still open without a cancel gets no outcome here.
  if (file_open_ && progress_.cancelled) end_file(FileOutcome::Kind::kCancelled);
}

// Copies the name and byte count as they stand, so it must run before either is reset for the next
// file.
void ProgressParser::end_file(FileOutcome::Kind kind) {
  progress_.outcomes.push_back({kind, progress_.file, progress_.bytes});
  file_open_ = false;
}

void ProgressParser::line(const std::string& raw) {
  std::string text = trimmed(raw);
  if (text.empty()) return;
  Progress& p = progress_;
  static constexpr const char* kCounts[] = {"Bytes Sent:", "Bytes received:"};
  for (const char* word : kCounts) {
    if (!starts(text, word)) continue;
    std::int64_t bytes = p.bytes;
    std::int64_t total = p.total;
    if (parse_counts(text.c_str() + std::strlen(word), bytes, total)) {
      p.bytes = bytes;
      p.total = total;
      // A file's last count has no ETA.
      if (file_open_ && text.find("ETA") == std::string::npos) end_file(FileOutcome::Kind::kDone);
    }
    // A message run on after the counts, two spaces on.
    const std::size_t gap = text.rfind("  ");
    // The last double space is taken, so the rest holds none itself and the call back into line()
    // goes one level deep at most.
    if (gap != std::string::npos) {
      const std::string rest = trimmed(text.substr(gap));
      if (!rest.empty() && !starts(rest, "ETA") && !starts(rest, "BPS")) line(rest);
    }
    return;
  }
  int blocks = 0;
  int kbytes = 0;
  if (std::sscanf(text.c_str(), "Blocks received: %d", &blocks) == 1) {
    if (blocks > 0) p.bytes = std::int64_t{blocks} * 128;
    return;
  }
  // %*c skips the protocol's first letter and is not counted in the result. 80 sectors give 80 *
  // 128 = 10240 bytes.
  if (std::sscanf(text.c_str(), "%*cmodem sectors/kbytes sent: %d/%dk", &blocks, &kbytes) == 2) {
    p.bytes = std::int64_t{blocks} * 128;
    return;
  }
  // Trimming has removed the space after the colon, so a header without a name matches here and
  // not the test below.
  if (text == "Sending:") {  // YMODEM's empty block 0: the batch is over
    if (file_open_) end_file(FileOutcome::Kind::kDone);
    p.batch_over = true;
    return;
  }
  if (starts(text, "Sending: ") || starts(text, "Receiving: ")) {
    const std::string name = text.substr(text.find(' ') + 1);
    if (file_open_) end_file(FileOutcome::Kind::kDone);
    ++p.files_begun;
    p.file = name;
    p.bytes = 0;
    p.total = -1;
    file_open_ = true;
    return;
  }
  if (starts(text, "Sending ")) {  // XMODEM: "Sending NAME, N blocks: ..."
    ++p.files_begun;
    // "Sending a.bin, 12 blocks" has its comma at 13, and 13 - 8 = 5 characters give "a.bin".
    p.file = text.substr(8, text.find(',') - 8);
    p.bytes = 0;
    p.total = -1;
    file_open_ = true;
    p.message = text;
    return;
  }
  if (const char* ready = std::strstr(text.c_str(), "ready to receive ")) {  // XMODEM's rx
    ++p.files_begun;
    p.file = ready + std::strlen("ready to receive ");
    p.bytes = 0;
    p.total = -1;
    file_open_ = true;
    p.message = text;
    return;
  }
  if (const std::size_t at = text.find("file exists, skipped: "); at != std::string::npos) {
    p.file = text.substr(at + std::strlen("file exists, skipped: "));
    p.bytes = 0;
    ++p.files_begun;
    file_open_ = true;
    end_file(FileOutcome::Kind::kSkipped);
    p.message = text.substr(at);
    return;
  }
  if (const std::size_t at = text.find(": skipped: "); at != std::string::npos) {
    // The sender's word that the receiver did not want it.
    if (file_open_) end_file(FileOutcome::Kind::kSkipped);
    p.message = text;
    return;
  }
  if (text.find("Security Violation") != std::string::npos) {
    if (file_open_) end_file(FileOutcome::Kind::kRefused);
    p.message = "refused: " + p.file;
    return;
  }
  if (text == "Transfer complete" || text == "Transfer incomplete") {
    if (file_open_)
      end_file(p.cancelled || text != "Transfer complete" ? FileOutcome::Kind::kCancelled
                                                          : FileOutcome::Kind::kDone);
    p.finished = true;
    p.complete = text == "Transfer complete";
    p.message = text;
    return;
  }
  // No return here: the retry line also becomes the last message.
  if (starts(text, "Retry ")) ++p.retries;
  if (text.find("caught signal") != std::string::npos ||
      text.find("Canceled") != std::string::npos || text.find("Got ZCAN") != std::string::npos) {
    p.cancelled = true;
    if (file_open_) end_file(FileOutcome::Kind::kCancelled);
  }
  p.message = text;
}

}  // namespace peripherals::transfer
