// A line that can hand itself to a file transfer: it stands between the UART
// and the line it wraps (the capture tap, when there is one, so the capture
// still sees every byte on the wire). Until a transfer runs it passes
// everything through, looking in the host's bytes for a ZMODEM start header,
// which it holds back from the screen and reports to the desk. While a
// transfer runs the line belongs to the lrzsz child: the host's bytes go to
// it, its bytes go to the host, at the line's rate when the machine paces,
// and the program's bytes are not sent. Afterwards the host's bytes go to the
// program again; after a cancel the protocol bytes still in flight are
// swallowed first. All its events run on the machine's event loop.
#pragma once
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/line.h"
#include "peripherals/transfer/child_process.h"
#include "peripherals/transfer/drain_tail.h"
#include "peripherals/transfer/progress_parser.h"
#include "peripherals/transfer/start_scanner.h"
#include "peripherals/transfer/wire_pace.h"

namespace peripherals::transfer {

class Desk;

class TransferLine final : public pc::Line {
 public:
  // The child's buffers each way; reading stops at the bound.
  static constexpr std::size_t kBufferBytes = 8 * 1024;
  // What a cancel swallows of the host's bytes at most.
  static constexpr std::size_t kDrainBytes = 4 * 1024 * 1024;
  static constexpr std::uint64_t kDrainUs = 5'000'000;
  static constexpr std::uint64_t kDrainQuietUs = 500'000;
  static constexpr std::uint64_t kDrainAfterCancelUs = 100'000;
  // Held bytes of a header that stops coming go to the screen after this.
  static constexpr std::uint64_t kHeldQuietUs = 500'000;
  // After a transfer, no auto-start of its own direction for this long (of
  // either after a cancel).
  static constexpr std::uint64_t kCooldownUs = 3'000'000;
  // A started receiver that has seen no file after this gives up.
  static constexpr std::uint64_t kFalseStartUs = 10'000'000;
  // The host's quiet after the child's last frame before the child is given
  // the host's last word ("OO" after a receiver's ZFIN) itself.
  static constexpr std::uint64_t kLastWordUs = 1'000'000;
  // The same after a YMODEM sender's end of batch, whose ACK stands for it.
  // A receiver on a tty may flush that block away (lrzsz's rb empties its
  // input after each request) and ask for it again once it has waited for
  // it (rb: about 11 s), so the sender waits longer than that. A host that
  // speaks past its transfer ends the wait at once.
  static constexpr std::uint64_t kBatchEndAckUs = 15'000'000;
  // From SIGTERM to SIGKILL and the cancel sequence sent by hand.
  static constexpr std::uint64_t kKillUs = 2'000'000;

  // fixed_bps: --pace BPS (0: the UART's rate); paced false: as fast as the line goes.
  TransferLine(std::unique_ptr<pc::Line> inner, std::string port_name, Desk& desk, bool paced,
               std::uint32_t fixed_bps, bool auto_start);
  ~TransferLine() override;

  void attach(pc::LinePort& port) override;
  void start(pc::LineHost& host) override;
  void stop() override;
  void transmit(std::uint8_t byte) override;
  void configure(const pc::LineSettings& settings) override;
  void set_control(bool dtr, bool rts) override;
  void receive_ready() override;
  std::size_t transmit_room() const override { return inner_->transmit_room(); }
  bool eight_bit_clean() const override { return inner_->eight_bit_clean(); }

  // ---- For the desk, on the event loop ----
  const std::string& name() const { return name_; }
  // The line belongs to a transfer from now on (a prompt before the child starts).
  void hold();
  // Starts the child on the held line; false with the reason when it cannot start.
  bool run(const std::vector<std::string>& argv, const std::string& directory, bool automatic,
           std::string& error);
  // Hands the line back without a child having run (a prompt given up):
  // what the host sent meanwhile goes to the program.
  void let_go();
  // Tells a host that asked for a transfer no (the cancel sequence), and
  // swallows what it still sends.
  void refuse();
  // SIGTERM, and SIGKILL with the cancel sequence sent by hand if it lingers.
  void cancel();
  bool busy() const { return mode_.load() != Mode::kPassing; }
  // The pid of a running child, for a shutdown in a hurry; -1 for none.
  pid_t child_pid() const { return child_pid_.load(); }
  pc::LineHost* host() const { return host_; }

 private:
  enum class Mode { kPassing, kHeld, kRunning, kDraining };

  class Tap final : public pc::LinePort {
   public:
    explicit Tap(TransferLine& owner) : owner_(owner) {}
    void receive(const std::uint8_t* data, std::size_t size) override;
    std::size_t receive_room() const override;
    void set_modem_status(const pc::ModemStatus& status) override;

   private:
    TransferLine& owner_;
  };

  std::uint64_t now_us() const;
  void from_host(const std::uint8_t* data, std::size_t size);
  void pass(const std::uint8_t* data, std::size_t size);
  void to_screen(const std::uint8_t* data, std::size_t size);
  void drain(const std::uint8_t* data, std::size_t size);
  std::size_t room_for_host();
  void flush_to_child();
  void from_child(const std::uint8_t* data, std::size_t size);
  void send_to_host();
  void child_exited(int status);
  void end_drain();
  // The line is the program's again; auto-start waits kCooldownUs.
  void release_line();
  void begin_drain();
  void send_cancel_sequence();
  void arm(std::optional<pc::LineHost::TimerId>& timer, std::uint64_t delay_us,
           void (TransferLine::*fn)());
  void disarm(std::optional<pc::LineHost::TimerId>& timer);
  void held_quiet();
  void pace_tick();
  void finish_with(const char* last_word, std::uint64_t wait_us);
  // A YMODEM sender's last block is out (its stderr and its output agree).
  void batch_end_sent();
  void give_last_word();
  // After the child's last frame: the host's last word to the child, and
  // what follows for the program.
  void after_last_frame(const std::uint8_t* data, std::size_t size);
  void false_start();
  void kill_child();
  void drain_quiet();
  // The wrapped line's calls that the UART makes in the middle of its work,
  // made from the event loop while the transfer owns the line: the one
  // sender then.
  void inner_transmit(const std::uint8_t* data, std::size_t size);
  void inner_receive_ready();
  void update_rate();

  std::unique_ptr<pc::Line> inner_;
  const std::string name_;
  Desk& desk_;
  const bool paced_;
  const std::uint32_t fixed_bps_;
  const bool auto_start_;
  Tap tap_{*this};
  pc::LineHost* host_ = nullptr;
  std::atomic<Mode> mode_{Mode::kPassing};
  std::atomic<pid_t> child_pid_{-1};
  // The UART's settings as it last told them.
  std::atomic<std::uint32_t> baud_{0};
  std::atomic<int> bits_{10};

  // ---- The event loop's own ----
  StartScanner scanner_;
  std::vector<std::uint8_t> screen_;  // what one read gives the program
  std::uint64_t cooldown_until_us_ = 0;
  StartKind cooldown_kind_ = StartKind::kNone;  // the start it ignores; kNone: both
  std::size_t header_tail_ = 3;                 // of an ignored header's CR LF XON, seen so far
  std::unique_ptr<ChildProcess> child_;
  ProgressParser parser_;
  std::vector<std::uint8_t> to_child_;
  std::vector<std::uint8_t> to_host_;
  bool waiting_writable_ = false;
  bool host_paused_ = false;  // told no room: owed a receive_ready()
  bool receiving_ = false;    // the child receives: it may need "OO"
  std::string argv0_;         // which lrzsz program runs
  // After the child's last frame (a ZMODEM receiver's ZFIN, a YMODEM
  // sender's empty block 0) it waits for the host's last word ("OO", ACK),
  // which a host that exits at once often loses: what of it the child has
  // had, and the host's bytes after it, for the program.
  bool finishing_ = false;
  std::string last_word_;
  std::size_t last_given_ = 0;
  std::size_t host_given_ = 0;    // of those, from the host itself
  std::uint64_t last_word_wait_us_ = 0;  // the host's quiet before the child is given it
  bool null_block_last_ = false;  // a YMODEM sender last wrote its empty block 0
  std::vector<std::uint8_t> after_;
  std::vector<std::uint8_t> child_tail_;  // the child's last bytes, for its ZFIN
  bool cancelled_ = false;
  WirePace in_pace_;
  WirePace out_pace_;
  std::uint64_t drain_start_us_ = 0;
  std::uint64_t last_drain_read_us_ = 0;
  std::size_t drained_ = 0;
  int drain_cans_ = 0;
  bool host_cancelled_ = false;  // its cancel sequence came
  // The text the drain saw last (the host's prompt, come right after its
  // data): the program gets it when the drain ends.
  DrainTail drain_tail_;
  std::string late_word_;  // what of the last word the host may still send, after the child ended
  std::optional<pc::LineHost::TimerId> held_timer_;
  std::optional<pc::LineHost::TimerId> pace_timer_;
  std::optional<pc::LineHost::TimerId> last_word_timer_;
  std::optional<pc::LineHost::TimerId> false_start_timer_;
  std::optional<pc::LineHost::TimerId> kill_timer_;
  std::optional<pc::LineHost::TimerId> drain_timer_;
};

}  // namespace peripherals::transfer
