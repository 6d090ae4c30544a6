// The desk's stages: choosing a protocol, typing names, running, confirming
// a cancel, the summary.
#include "peripherals/transfer/desk.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "pc/clock.h"
#include "peripherals/transfer/child_process.h"
#include "peripherals/transfer/transfer_line.h"

namespace peripherals::transfer {
namespace {

constexpr std::uint16_t kEscWord = 0x011B;
constexpr std::uint16_t kEnterWord = 0x1C0D;
constexpr std::uint16_t kBackspaceWord = 0x0E08;

std::string duration(std::uint64_t us) {
  const std::uint64_t seconds = us / 1'000'000;
  char text[32];
  std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                static_cast<unsigned long long>(seconds % 60));
  return text;
}

std::string cut(std::string text) {
  if (text.size() > PanelModel::kWidth) text.resize(PanelModel::kWidth);
  return text;
}

const char* protocol_name(int protocol) {
  static constexpr const char* kNames[] = {"ZMODEM", "YMODEM", "XMODEM"};
  return kNames[protocol];
}

}  // namespace

Desk::Desk(TransferOptions options) : options_(std::move(options)) {}

void Desk::add_line(TransferLine& line) {
  lines_.push_back(&line);
  if (!active_.load()) active_.store(&line);
}

void Desk::started(pc::LineHost& host) { host_ = &host; }

void Desk::used(TransferLine& line) { active_.store(&line, std::memory_order_relaxed); }

std::uint64_t Desk::now_us() const { return host_ ? host_->clock().now_us() : 0; }

bool Desk::takes_key(std::uint16_t word) {
  if (word == kAltD || word == kAltU) return true;
  Shown summary = Shown::kSummary;
  if (shown_.compare_exchange_strong(summary, Shown::kNone)) {
    if (host_)
      host_->post([this] {
        if (stage_ == Stage::kSummary) hide();
      });
    return false;
  }
  return shown_.load() == Shown::kAsking;
}

void Desk::key(std::uint16_t word) {
  if (host_) host_->post([this, word] { on_key(word); });
}

void Desk::set_listener(std::function<void()> listener) {
  pc::MutexLock lock(mutex_);
  listener_ = std::move(listener);
}

PanelModel Desk::panel() const {
  pc::MutexLock lock(mutex_);
  return panel_;
}

void Desk::end_children_now(int wait_ms) {
  for (TransferLine* line : lines_) ChildProcess::end_now(line->child_pid(), wait_ms);
}

// ---- Starting ----

bool Desk::auto_start(TransferLine& line, StartKind kind) {
  if (owner_ || options_.mode != TransferOptions::Mode::kAuto) return false;
  owner_ = &line;
  automatic_ = true;
  protocol_ = Protocol::kZmodem;
  receiving_ = kind == StartKind::kDownload;
  line.hold();
  if (receiving_) {
    start_child({});
  } else {
    // The host's rz waits: the names first.
    stage_ = Stage::kNames;
    input_.clear();
    error_.clear();
    show();
  }
  return true;
}

void Desk::on_key(std::uint16_t word) {
  const char ch = static_cast<char>(word & 0xFF);
  switch (stage_) {
    case Stage::kHidden:
      if ((word == kAltD || word == kAltU) && !owner_) {
        owner_ = active_.load();
        if (!owner_) return;
        automatic_ = false;
        receiving_ = word == kAltD;
        owner_->hold();
        stage_ = Stage::kChoose;
        error_.clear();
        show();
      }
      return;
    case Stage::kChoose:
      if (word == kEscWord) {
        owner_->let_go();
        owner_ = nullptr;
        hide();
        return;
      }
      choose(ch);
      return;
    case Stage::kNames:
      if (word == kEscWord) {
        // A host's rz that asked is told no.
        if (automatic_)
          owner_->refuse();
        else
          owner_->let_go();
        owner_ = nullptr;
        hide();
      } else if (word == kEnterWord) {
        enter_names();
      } else if (word == kBackspaceWord) {
        if (!input_.empty()) input_.pop_back();
        show();
      } else if (ch >= 0x20 && ch < 0x7F && input_.size() < kMaxInput) {
        input_ += ch;
        show();
      }
      return;
    case Stage::kRunning:
      if (word == kEscWord && !cancelling_) {
        stage_ = Stage::kConfirm;
        show();
      }
      return;
    case Stage::kConfirm:
      if (ch == 'y' || ch == 'Y') {
        cancelling_ = true;
        owner_->cancel();
        stage_ = Stage::kRunning;
        show();
      } else if (ch == 'n' || ch == 'N' || word == kEscWord) {
        stage_ = Stage::kRunning;
        show();
      }
      return;
    case Stage::kSummary: return;  // its key went on to the program
  }
}

void Desk::choose(char letter) {
  const char lower = static_cast<char>(letter | 0x20);
  // With auto-start on, a ZMODEM download starts by itself.
  const bool zmodem_offered = !receiving_ || options_.mode != TransferOptions::Mode::kAuto;
  if (lower == 'z' && zmodem_offered)
    protocol_ = Protocol::kZmodem;
  else if (lower == 'y')
    protocol_ = Protocol::kYmodem;
  else if (lower == 'x')
    protocol_ = Protocol::kXmodem;
  else
    return;
  if (receiving_ && protocol_ != Protocol::kXmodem) {
    start_child({});
    return;
  }
  stage_ = Stage::kNames;
  input_.clear();
  error_.clear();
  show();
}

void Desk::enter_names() {
  std::vector<std::string> names;
  std::istringstream words(input_);
  for (std::string word; words >> word;) names.push_back(word);
  error_.clear();
  if (names.empty()) return;
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  if (receiving_) {
    // XMODEM carries no name: the one to save as, in the download directory.
    const std::string& name = names.front();
    if (names.size() > 1 || name.find('/') != std::string::npos || name == "." || name == "..") {
      error_ = "One plain name, saved in the download directory";
    } else if (std::error_code ec; fs::exists(fs::path(options_.download_dir) / name, ec) &&
                                   options_.overwrite != TransferOptions::Overwrite::kReplace) {
      error_ = name + " exists";
    }
    files.push_back(name);
  } else {
    if (protocol_ == Protocol::kXmodem && names.size() > 1) error_ = "XMODEM sends one file";
    for (const std::string& name : names) {
      if (!error_.empty()) break;
      fs::path path =
          fs::path(name).is_absolute() ? fs::path(name) : fs::path(options_.upload_dir) / name;
      std::error_code ec;
      const fs::file_status status = fs::status(path, ec);
      if (ec || !fs::exists(status))
        error_ = "No such file: " + name;
      else if (!fs::is_regular_file(status))
        error_ = "Not a file: " + name;
      else if (::access(path.c_str(), R_OK) != 0)
        error_ = "Cannot read: " + name;
      files.push_back(fs::absolute(path, ec).string());
    }
  }
  if (!error_.empty()) {
    show();
    return;
  }
  start_child(files);
}

std::vector<std::string> Desk::command(const std::vector<std::string>& files) const {
  static constexpr const char* kReceivers[] = {"rz", "rb", "rx"};
  static constexpr const char* kSenders[] = {"sz", "sb", "sx"};
  const int protocol = static_cast<int>(protocol_);
  std::vector<std::string> argv{receiving_ ? kReceivers[protocol] : kSenders[protocol], "-vv"};
  if (receiving_) {
    // Restricted: no absolute names or ".." from the host.
    argv.emplace_back("-R");
    switch (options_.overwrite) {
      case TransferOptions::Overwrite::kRename: argv.emplace_back("-E"); break;
      case TransferOptions::Overwrite::kSkip: argv.emplace_back("-p"); break;
      case TransferOptions::Overwrite::kReplace: argv.emplace_back("-y"); break;
    }
  }
  // A line that does not carry every byte as it is gets control characters escaped.
  if (protocol_ == Protocol::kZmodem && !owner_->eight_bit_clean()) argv.emplace_back("-e");
  argv.insert(argv.end(), files.begin(), files.end());
  return argv;
}

void Desk::start_child(const std::vector<std::string>& files) {
  files_ = files;
  progress_ = Progress();
  wire_in_ = wire_out_ = 0;
  started_us_ = now_us();
  cancelling_ = false;
  false_start_ = false;
  std::string error;
  const std::vector<std::string> argv = command(files);
  stage_ = Stage::kRunning;
  if (!owner_->run(argv, receiving_ ? options_.download_dir : options_.upload_dir, automatic_,
                   error)) {
    owner_ = nullptr;
    finish_with({"Cannot start " + argv[0] + ": " + error});
    return;
  }
  show();
}

// ---- Running ----

void Desk::progress(TransferLine& line, const Progress& progress) {
  if (&line != owner_) return;
  progress_ = progress;
  if (now_us() - refreshed_us_ >= kRefreshUs) show();
}

void Desk::wire_bytes(TransferLine& line, std::size_t from_host, std::size_t to_host) {
  if (&line != owner_) return;
  wire_in_ += from_host;
  wire_out_ += to_host;
}

void Desk::false_start(TransferLine& line) {
  if (&line == owner_) false_start_ = true;
}

void Desk::ended(TransferLine& line, const Progress& progress, bool cancelled, int status) {
  if (&line != owner_) return;
  progress_ = progress;
  owner_ = nullptr;
  const std::string elapsed = duration(now_us() - started_us_);
  std::vector<std::string> lines;
  if (false_start_) {
    lines.push_back("No transfer: no file came within 10 seconds");
  }
  namespace fs = std::filesystem;
  for (const FileOutcome& outcome : progress.outcomes) {
    const std::string& name = outcome.name;
    switch (outcome.kind) {
      case FileOutcome::Kind::kDone:
        if (receiving_) {
          lines.push_back("Received " + name + ", " + std::to_string(outcome.bytes) + " bytes");
          lines.push_back("  in " + options_.download_dir + ", " + elapsed);
        } else {
          lines.push_back("Sent " + name + ", " + std::to_string(outcome.bytes) + " bytes, " +
                          elapsed);
        }
        break;
      case FileOutcome::Kind::kSkipped:
        lines.push_back("Skipped " + name + (receiving_ ? ": it exists" : ": the host has it"));
        break;
      case FileOutcome::Kind::kRefused: lines.push_back("Refused " + name + ": unsafe name"); break;
      case FileOutcome::Kind::kCancelled: {
        std::error_code ec;
        const fs::path path = fs::path(options_.download_dir) / name;
        if (receiving_ && name.find('/') == std::string::npos && fs::is_regular_file(path, ec)) {
          lines.push_back("Cancelled " + name + ": partial file kept, " +
                          std::to_string(fs::file_size(path, ec)) + " bytes");
        } else if (receiving_) {
          lines.push_back("Cancelled " + name + ": nothing kept");
        } else {
          lines.push_back("Cancelled " + name + " after " + std::to_string(outcome.bytes) +
                          " bytes");
        }
        break;
      }
    }
  }
  if (lines.empty()) {
    if (cancelled)
      lines.push_back("Cancelled");
    else if (!progress.message.empty())
      lines.push_back(progress.message);
    else
      lines.push_back("Transfer ended (status " + std::to_string(status) + ")");
  }
  finish_with(lines);
}

void Desk::finish_with(std::vector<std::string> lines) {
  stage_ = Stage::kSummary;
  summary_ = std::move(lines);
  show();
  if (host_) {
    if (summary_timer_) host_->cancel_timer(*summary_timer_);
    summary_timer_ = host_->schedule_after_us(kSummaryUs, [this] {
      summary_timer_.reset();
      if (stage_ == Stage::kSummary) hide();
    });
  }
}

void Desk::hide() {
  if (summary_timer_ && host_) host_->cancel_timer(*summary_timer_);
  summary_timer_.reset();
  stage_ = Stage::kHidden;
  show();
}

// ---- The panel's text ----

std::string Desk::title() const {
  return std::string(protocol_name(static_cast<int>(protocol_))) +
         (receiving_ ? " download" : " upload");
}

void Desk::show() {
  refreshed_us_ = now_us();
  PanelModel model;
  model.shown = stage_ != Stage::kHidden;
  const std::string port = owner_ ? owner_->name() : std::string();
  switch (stage_) {
    case Stage::kHidden: break;
    case Stage::kChoose:
      model.title = receiving_ ? "Receive a file" : "Send files";
      model.lines.push_back("Port " + port);
      model.lines.push_back("");
      if (!receiving_ || options_.mode != TransferOptions::Mode::kAuto)
        model.lines.push_back("Z  ZMODEM");
      model.lines.push_back("Y  YMODEM");
      model.lines.push_back("X  XMODEM");
      model.lines.push_back("");
      model.lines.push_back("Esc  cancel");
      break;
    case Stage::kNames:
      model.title = title();
      model.lines.push_back("Port " + port);
      if (receiving_) {
        model.lines.push_back("Save as, in " + options_.download_dir + ":");
      } else {
        model.lines.push_back(automatic_ ? "The host is ready to receive." : "");
        model.lines.push_back("Files to send (names relative to " + options_.upload_dir + ",");
        model.lines.push_back("separated by spaces), Enter to send, Esc to cancel:");
      }
      if (!error_.empty()) model.lines.push_back(error_);
      model.lines.push_back("> " + (input_.size() + 2 > PanelModel::kWidth - 1
                                        ? input_.substr(input_.size() + 3 - PanelModel::kWidth)
                                        : input_));
      model.input = true;
      break;
    case Stage::kRunning:
    case Stage::kConfirm: {
      model.title = title();
      const Progress& p = progress_;
      const std::uint64_t elapsed_us = now_us() - started_us_;
      std::string which = "File " + std::to_string(std::max(1, p.files_begun));
      if (!receiving_ && !files_.empty()) which += " of " + std::to_string(files_.size());
      model.lines.push_back("Port " + port + (receiving_ ? ", receiving" : ", sending") + "   " +
                            which);
      model.lines.push_back("Name     " + (p.file.empty() ? std::string("-") : p.file));
      std::string bytes = "Bytes    " + std::to_string(p.bytes);
      if (p.total > 0) {
        bytes += " of " + std::to_string(p.total) + "   " +
                 std::to_string(std::min<std::int64_t>(100, p.bytes * 100 / p.total)) + "%";
      }
      model.lines.push_back(bytes);
      if (p.total > 0) {
        model.bar_line = static_cast<int>(model.lines.size());
        model.bar_permille =
            static_cast<int>(std::min<std::int64_t>(1000, p.bytes * 1000 / p.total));
        model.lines.emplace_back();
      }
      const std::uint64_t wire = receiving_ ? wire_in_ : wire_out_;
      const std::uint64_t cps = elapsed_us > 0 ? wire * 1'000'000 / elapsed_us : 0;
      std::string speed = "Speed    " + std::to_string(cps) + " cps";
      if (p.total > 0 && cps > 0 && p.bytes <= p.total)
        speed +=
            "   ETA " + duration(static_cast<std::uint64_t>(p.total - p.bytes) * 1'000'000 / cps);
      speed += "   Elapsed " + duration(elapsed_us);
      model.lines.push_back(speed);
      model.lines.push_back("lrzsz    " + p.message);
      if (stage_ == Stage::kConfirm)
        model.lines.push_back("Cancel the transfer? (Y/N)");
      else if (cancelling_)
        model.lines.push_back("Cancelling...");
      else
        model.lines.push_back("Esc  cancel");
      break;
    }
    case Stage::kSummary:
      model.title = title() + " ended";
      for (const std::string& line : summary_) {
        if (model.lines.size() + 1 >= PanelModel::kMaxLines) {
          model.lines.push_back("...");
          break;
        }
        model.lines.push_back(line);
      }
      break;
  }
  for (std::string& line : model.lines) line = cut(std::move(line));
  model.title = cut(model.title);
  shown_.store(stage_ == Stage::kHidden    ? Shown::kNone
               : stage_ == Stage::kSummary ? Shown::kSummary
                                           : Shown::kAsking);
  std::function<void()> listener;
  {
    pc::MutexLock lock(mutex_);
    model.version = panel_.version + 1;
    panel_ = std::move(model);
    listener = listener_;
  }
  if (listener) listener();
}

}  // namespace peripherals::transfer
