// The transfer desk: one transfer at a time across all lines, the keys that
// start one (Alt-D receives, Alt-U sends) and the panel's keys, the prompts
// for protocol and file names, lrzsz's command line, and the panel's text.
// Its state belongs to the machine's event loop; the display reads the panel
// and hands keys over from its own thread.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "pc/line.h"
#include "pc/mutex.h"
#include "pc/thread_annotations.h"
#include "peripherals/transfer/panel_model.h"
#include "peripherals/transfer/progress_parser.h"
#include "peripherals/transfer/start_scanner.h"
#include "peripherals/transfer/transfer_options.h"

namespace peripherals::transfer {

class TransferLine;

class Desk {
 public:
  // Alt-D and Alt-U as the keyboard gives them (scan code, no character).
  static constexpr std::uint16_t kAltD = 0x2000;
  static constexpr std::uint16_t kAltU = 0x1600;
  // A summary stays this long, or until a key.
  static constexpr std::uint64_t kSummaryUs = 2'000'000;
  // The typed names: at most this many characters.
  static constexpr std::size_t kMaxInput = 255;
  // The panel's text is rebuilt no more often than this while bytes move.
  static constexpr std::uint64_t kRefreshUs = 100'000;

  explicit Desk(TransferOptions options);

  // ---- For the lines ----
  void add_line(TransferLine& line);
  void started(pc::LineHost& host);
  // The program sent on or set up this line: the keys act on it. Any thread.
  void used(TransferLine& line);
  bool busy() const { return owner_ != nullptr; }
  // A start header; true when the line is the transfer's now.
  bool auto_start(TransferLine& line, StartKind kind);
  void progress(TransferLine& line, const Progress& progress);
  void wire_bytes(TransferLine& line, std::size_t from_host, std::size_t to_host);
  void false_start(TransferLine& line);
  void ended(TransferLine& line, const Progress& progress, bool cancelled, int status);

  // ---- For the display's thread ----
  // Whether a key word is the panel's and not the program's. A key that
  // ends a summary goes on to the program: no key is lost to one.
  bool takes_key(std::uint16_t word);
  void key(std::uint16_t word);
  PanelModel panel() const;
  // Told on every change of the panel (from the event loop).
  void set_listener(std::function<void()> listener);

  // ---- For a shutdown in a hurry, from any thread ----
  void end_children_now(int wait_ms);

 private:
  enum class Stage { kHidden, kChoose, kNames, kRunning, kConfirm, kSummary };
  enum class Protocol { kZmodem, kYmodem, kXmodem };

  void on_key(std::uint16_t word);
  void choose(char letter);
  void enter_names();
  void start_child(const std::vector<std::string>& files);
  void finish_with(std::vector<std::string> lines);
  void hide();
  std::vector<std::string> command(const std::vector<std::string>& files) const;
  void show();
  std::uint64_t now_us() const;
  void show_running();
  std::string title() const;

  const TransferOptions options_;
  std::vector<TransferLine*> lines_;
  std::atomic<TransferLine*> active_{nullptr};
  pc::LineHost* host_ = nullptr;
  // What the panel is now, for the display's thread.
  enum class Shown { kNone, kAsking, kSummary };
  std::atomic<Shown> shown_{Shown::kNone};

  // ---- The event loop's own ----
  Stage stage_ = Stage::kHidden;
  TransferLine* owner_ = nullptr;  // the line a transfer or prompt has
  bool receiving_ = true;
  bool automatic_ = false;
  Protocol protocol_ = Protocol::kZmodem;
  std::string input_;
  std::string error_;
  std::vector<std::string> files_;  // what is being sent
  Progress progress_;
  std::uint64_t started_us_ = 0;
  std::uint64_t wire_in_ = 0;
  std::uint64_t wire_out_ = 0;
  std::uint64_t refreshed_us_ = 0;
  bool cancelling_ = false;
  bool false_start_ = false;
  std::vector<std::string> summary_;
  std::optional<pc::LineHost::TimerId> summary_timer_;

  mutable pc::Mutex mutex_;
  PanelModel panel_ GUARDED_BY(mutex_);
  std::function<void()> listener_ GUARDED_BY(mutex_);
};

}  // namespace peripherals::transfer
