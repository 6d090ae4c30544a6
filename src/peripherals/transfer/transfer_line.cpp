// The transfer line's passing, transfer and drain modes.
#include "peripherals/transfer/transfer_line.h"

#include <signal.h>

#include <algorithm>
#include <cstring>
#include <system_error>

#include "pc/clock.h"
#include "peripherals/transfer/desk.h"

namespace peripherals::transfer {
namespace {

constexpr std::uint8_t kCan = 0x18;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint8_t kNak = 0x15;
// ZFIN as a hex header: the receiver's last frame before it waits for "OO".
constexpr std::uint8_t kZfin[] = {'*', '*', kCan, 'B', '0', '8'};
// A YMODEM sender's last block, block 0 with no name (the end of its batch),
// begins so; it is 3 + 128 + 2 bytes long.
constexpr std::uint8_t kBatchEndStart[] = {0x01, 0x00, 0xFF, 0x00, 0x00, 0x00, 0x00};
constexpr std::size_t kBatchEndBlock = 3 + 128 + 2;
constexpr std::uint8_t kAck[] = {0x06, 0};
// How often a paced or held-back transfer looks again, on the machine's clock.
constexpr std::uint64_t kTickUs = 5'000;

}  // namespace

TransferLine::TransferLine(std::unique_ptr<pc::Line> inner, std::string port_name, Desk& desk,
                           bool paced, std::uint32_t fixed_bps, bool auto_start)
    : inner_(std::move(inner)),
      name_(std::move(port_name)),
      desk_(desk),
      paced_(paced),
      fixed_bps_(fixed_bps),
      auto_start_(auto_start) {
  desk_.add_line(*this);
}

TransferLine::~TransferLine() { child_.reset(); }

void TransferLine::attach(pc::LinePort& port) {
  pc::Line::attach(port);
  inner_->attach(tap_);
}

void TransferLine::start(pc::LineHost& host) {
  host_ = &host;
  desk_.started(host);
  inner_->start(host);
}

void TransferLine::stop() {
  inner_->stop();
  // The child goes with the machine: told first, so it can cancel and close
  // its file, then killed and reaped. By its pid alone, which any thread may
  // use; its descriptors go with the line.
  ChildProcess::end_now(child_pid_.exchange(-1), ChildProcess::kEndWaitMs);
}

void TransferLine::transmit(std::uint8_t byte) {
  // The program's bytes are not sent while a transfer has the line.
  if (mode_.load() != Mode::kPassing) return;
  desk_.used(*this);
  inner_->transmit(byte);
}

void TransferLine::configure(const pc::LineSettings& settings) {
  baud_.store(settings.baud);
  bits_.store(1 + settings.data_bits + (settings.parity == 'N' ? 0 : 1) + settings.stop_bits);
  desk_.used(*this);
  inner_->configure(settings);
}

void TransferLine::set_control(bool dtr, bool rts) { inner_->set_control(dtr, rts); }

void TransferLine::receive_ready() {
  // A line that stopped for the program's room reads again, whoever has the
  // line now: it asks the room again, and a transfer's own limit pauses it
  // as before.
  inner_->receive_ready();
}

void TransferLine::inner_transmit(const std::uint8_t* data,
                                  std::size_t size) NO_THREAD_SAFETY_ANALYSIS {
  // The UART sends nothing while the transfer has the line, and every line
  // takes its bytes from the event loop as from the UART.
  for (std::size_t i = 0; i < size; ++i) inner_->transmit(data[i]);
}

void TransferLine::inner_receive_ready() NO_THREAD_SAFETY_ANALYSIS { inner_->receive_ready(); }

std::uint64_t TransferLine::now_us() const { return host_ ? host_->clock().now_us() : 0; }

void TransferLine::arm(std::optional<pc::LineHost::TimerId>& timer, std::uint64_t delay_us,
                       void (TransferLine::*fn)()) {
  disarm(timer);
  if (!host_) return;
  std::optional<pc::LineHost::TimerId>* slot = &timer;
  timer = host_->schedule_after_us(delay_us, [this, slot, fn] {
    slot->reset();
    (this->*fn)();
  });
}

void TransferLine::disarm(std::optional<pc::LineHost::TimerId>& timer) {
  if (timer && host_) host_->cancel_timer(*timer);
  timer.reset();
}

// ---- The host's bytes ----

void TransferLine::Tap::receive(const std::uint8_t* data, std::size_t size) {
  owner_.from_host(data, size);
}

std::size_t TransferLine::Tap::receive_room() const { return owner_.room_for_host(); }

void TransferLine::Tap::set_modem_status(const pc::ModemStatus& status) {
  owner_.port_->set_modem_status(status);
}

std::size_t TransferLine::room_for_host() {
  std::size_t room = 0;
  switch (mode_.load()) {
    case Mode::kPassing: {
      const std::size_t port_room = port_->receive_room();
      room = port_room > scanner_.held() ? port_room - scanner_.held() : 0;
      break;
    }
    case Mode::kDraining: room = 1024; break;
    case Mode::kHeld:
    case Mode::kRunning:
      room =
          std::min(kBufferBytes - std::min(kBufferBytes, std::max(to_child_.size(), after_.size())),
                   in_pace_.allowance(now_us()));
      break;
  }
  if (room == 0 && mode_.load() != Mode::kPassing) {
    // Owed a receive_ready() when there is room again.
    host_paused_ = true;
    if (in_pace_.paced() && !pace_timer_) arm(pace_timer_, kTickUs, &TransferLine::pace_tick);
  }
  return room;
}

void TransferLine::from_host(const std::uint8_t* data, std::size_t size) {
  switch (mode_.load()) {
    case Mode::kPassing: pass(data, size); return;
    case Mode::kDraining: drain(data, size); return;
    case Mode::kHeld:
    case Mode::kRunning: {
      in_pace_.spend(size);
      if (finishing_ && child_) {
        desk_.wire_bytes(*this, size, 0);
        after_last_frame(data, size);
        return;
      }
      const std::size_t room = kBufferBytes - std::min(kBufferBytes, to_child_.size());
      // More than the room asked for (the modem's held text on ATO) is dropped.
      to_child_.insert(to_child_.end(), data, data + std::min(size, room));
      desk_.wire_bytes(*this, size, 0);
      if (child_) {
        flush_to_child();
      }
      return;
    }
  }
}

void TransferLine::to_screen(const std::uint8_t* data, std::size_t size) {
  if (size) port_->receive(data, size);
}

void TransferLine::pass(const std::uint8_t* data, std::size_t size) {
  // The host's last word ("OO", ACK) come after the child was given it.
  while (!late_word_.empty() && size > 0 && data[0] == static_cast<std::uint8_t>(late_word_[0])) {
    late_word_.erase(0, 1);
    ++data;
    --size;
  }
  if (size > 0) late_word_.clear();
  // The CR, LF and XON that end an ignored header go with it.
  static constexpr std::uint8_t kTail[] = {'\r', 0x8A, 0x11};
  while (header_tail_ < sizeof kTail && size > 0 &&
         (data[0] == kTail[header_tail_] || (header_tail_ == 1 && data[0] == '\n'))) {
    ++header_tail_;
    ++data;
    --size;
  }
  if (size > 0) header_tail_ = sizeof kTail;
  if (!auto_start_ || desk_.busy()) {
    std::vector<std::uint8_t> held;
    scanner_.release(held);
    to_screen(held.data(), held.size());
    to_screen(data, size);
    return;
  }
  while (size > 0) {
    screen_.clear();
    const StartScanner::Result result = scanner_.feed(data, size, screen_);
    to_screen(screen_.data(), screen_.size());
    data += result.consumed;
    size -= result.consumed;
    if (result.start == StartKind::kNone) break;
    const std::vector<std::uint8_t> header = scanner_.header();
    // Just after a transfer a start of its own kind is ignored (a header the
    // last one left behind, a host's rz that still asks after a cancel),
    // though not drawn either; after a cancel, either kind.
    if (now_us() < cooldown_until_us_ &&
        (cooldown_kind_ == StartKind::kNone || cooldown_kind_ == result.start)) {
      header_tail_ = 0;
      pass(data, size);
      return;
    }
    if (!desk_.auto_start(*this, result.start)) {
      to_screen(header.data(), header.size());
      continue;
    }
    // The header and what came after it are the transfer's.
    disarm(held_timer_);
    to_child_.assign(header.begin(), header.end());
    from_host(data, size);
    return;
  }
  if (scanner_.held())
    arm(held_timer_, kHeldQuietUs, &TransferLine::held_quiet);
  else
    disarm(held_timer_);
}

void TransferLine::held_quiet() {
  if (mode_.load() != Mode::kPassing) return;
  std::vector<std::uint8_t> held;
  scanner_.release(held);
  to_screen(held.data(), held.size());
  // What was held counted against the room: a line that stopped for it
  // reads again.
  inner_receive_ready();
}

// ---- The transfer ----

void TransferLine::hold() {
  mode_.store(Mode::kHeld);
  cancelled_ = false;
  to_child_.clear();
  to_host_.clear();
  update_rate();
}

void TransferLine::update_rate() {
  std::uint32_t cps = 0;
  if (paced_) {
    const std::uint32_t bps = fixed_bps_ ? fixed_bps_ : baud_.load();
    cps = bps / static_cast<std::uint32_t>(std::max(1, bits_.load()));
  }
  const std::uint64_t now = now_us();
  in_pace_.set_rate(cps, now);
  out_pace_.set_rate(cps, now);
}

bool TransferLine::run(const std::vector<std::string>& argv, const std::string& directory,
                       bool automatic, std::string& error) {
  if (mode_.load() == Mode::kPassing) hold();
  parser_ = ProgressParser();
  argv0_ = argv.at(0);
  receiving_ = argv0_ == "rz" || argv0_ == "rb" || argv0_ == "rx";
  finishing_ = false;
  last_given_ = 0;
  null_block_last_ = false;
  after_.clear();
  child_tail_.clear();
  try {
    child_ = std::make_unique<ChildProcess>(
        host_->io(), argv, directory,
        ChildProcess::Events{
            [this](const std::uint8_t* data, std::size_t size) { from_child(data, size); },
            [this](const char* data, std::size_t size) {
              parser_.feed(data, size);
              batch_end_sent();
              desk_.progress(*this, parser_.progress());
            },
            [this](int status) { child_exited(status); }});
  } catch (const std::system_error& failure) {
    error = failure.what();
    release_line();
    return false;
  }
  child_pid_.store(child_->pid());
  if (automatic) arm(false_start_timer_, kFalseStartUs, &TransferLine::false_start);
  flush_to_child();
  return true;
}

void TransferLine::let_go() {
  // No child ran: what the host sent meanwhile is its text, for the program.
  std::vector<std::uint8_t> held;
  held.swap(to_child_);
  release_line();
  pass(held.data(), held.size());
}

void TransferLine::release_line() {
  to_child_.clear();
  finishing_ = false;
  last_given_ = 0;
  to_host_.clear();
  mode_.store(Mode::kPassing);
  cooldown_until_us_ = now_us() + kCooldownUs;
  cooldown_kind_ = StartKind::kNone;
  if (host_paused_) {
    host_paused_ = false;
    inner_receive_ready();
  }
}

void TransferLine::flush_to_child() {
  if (!child_ || waiting_writable_) return;
  const std::size_t written = child_->write(to_child_.data(), to_child_.size());
  to_child_.erase(to_child_.begin(), to_child_.begin() + static_cast<std::ptrdiff_t>(written));
  if (!to_child_.empty() && child_->running()) {
    waiting_writable_ = true;
    child_->when_writable([this] {
      waiting_writable_ = false;
      flush_to_child();
    });
  }
  if (host_paused_ && room_for_host() > 0) {
    host_paused_ = false;
    inner_receive_ready();
  }
}

void TransferLine::from_child(const std::uint8_t* data, std::size_t size) {
  if (argv0_ == "rz" && !finishing_) {
    // The receiver's ZFIN, anywhere in what it wrote, even split between
    // writes: the last bytes of the one before are looked at with these.
    child_tail_.insert(child_tail_.end(), data, data + size);
    if (std::search(child_tail_.begin(), child_tail_.end(), std::begin(kZfin), std::end(kZfin)) !=
        child_tail_.end())
      finish_with("OO", kLastWordUs);
    if (child_tail_.size() >= sizeof kZfin)
      child_tail_.erase(child_tail_.begin(), child_tail_.end() - (sizeof kZfin - 1));
  } else if (argv0_ == "sb" && !finishing_) {
    // Whether the last thing it wrote is its empty block 0: its stderr says
    // when that is the end of the batch (a file's data may hold the same).
    child_tail_.insert(child_tail_.end(), data, data + size);
    if (child_tail_.size() > kBatchEndBlock)
      child_tail_.erase(child_tail_.begin(), child_tail_.end() - kBatchEndBlock);
    null_block_last_ =
        std::search(child_tail_.begin(), child_tail_.end(), std::begin(kBatchEndStart),
                    std::end(kBatchEndStart)) != child_tail_.end();
    batch_end_sent();
  }
  to_host_.insert(to_host_.end(), data, data + size);
  if (to_host_.size() >= kBufferBytes) child_->pause_output();
  send_to_host();
}

void TransferLine::send_to_host() {
  std::size_t count = std::min(to_host_.size(), inner_->transmit_room());
  count = std::min(count, out_pace_.allowance(now_us()));
  if (count > 0) {
    inner_transmit(to_host_.data(), count);
    out_pace_.spend(count);
    desk_.wire_bytes(*this, 0, count);
    to_host_.erase(to_host_.begin(), to_host_.begin() + static_cast<std::ptrdiff_t>(count));
  }
  if (child_ && to_host_.size() < kBufferBytes) child_->resume_output();
  if (!to_host_.empty() && !pace_timer_) arm(pace_timer_, kTickUs, &TransferLine::pace_tick);
}

void TransferLine::pace_tick() {
  if (!to_host_.empty()) send_to_host();
  if (host_paused_ && room_for_host() > 0) {
    host_paused_ = false;
    inner_receive_ready();
  }
}

void TransferLine::batch_end_sent() {
  // The host's ACK to it is often lost: a receiver on a tty exits at once.
  if (argv0_ == "sb" && null_block_last_ && parser_.progress().batch_over)
    finish_with(reinterpret_cast<const char*>(kAck), kBatchEndAckUs);
}

void TransferLine::finish_with(const char* last_word, std::uint64_t wait_us) {
  if (finishing_) return;
  finishing_ = true;
  last_word_ = last_word;
  last_given_ = 0;
  host_given_ = 0;
  last_word_wait_us_ = wait_us;
  arm(last_word_timer_, wait_us, &TransferLine::give_last_word);
}

void TransferLine::after_last_frame(const std::uint8_t* data, std::size_t size) {
  // A YMODEM receiver that missed the end of the batch asks for it again
  // with its request alone: the sender sends it again, and is waited for
  // afresh.
  if (argv0_ == "sb" && size == 1 && (data[0] == 'C' || data[0] == kNak) && last_given_ == 0 &&
      after_.empty()) {
    child_->write(data, size);
    arm(last_word_timer_, last_word_wait_us_, &TransferLine::give_last_word);
    return;
  }
  std::size_t same = 0;
  while (after_.empty() && same < size && last_given_ + same < last_word_.size() &&
         data[same] == static_cast<std::uint8_t>(last_word_[last_given_ + same]))
    ++same;
  if (same > 0) {
    last_given_ += same;
    host_given_ += same;
    child_->write(data, same);
  }
  if (same == size) return;
  // Anything else is the host past its transfer (a shell's prompt): the
  // child gets the rest of its last word now, the program the rest once the
  // child is gone.
  give_last_word();
  const std::size_t room = kBufferBytes - std::min(kBufferBytes, after_.size());
  after_.insert(after_.end(), data + same, data + same + std::min(size - same, room));
}

void TransferLine::give_last_word() {
  // The host's own was lost (a program on a tty often flushes it away as it exits).
  if (child_ && child_->running() && last_given_ < last_word_.size()) {
    child_->write(reinterpret_cast<const std::uint8_t*>(last_word_.data()) + last_given_,
                  last_word_.size() - last_given_);
    last_given_ = last_word_.size();
  }
}

void TransferLine::false_start() {
  if (child_ && child_->running() && parser_.progress().files_begun == 0) {
    desk_.false_start(*this);
    child_->signal(SIGTERM);
    arm(kill_timer_, kKillUs, &TransferLine::kill_child);
  }
}

void TransferLine::refuse() {
  send_cancel_sequence();
  begin_drain();
}

void TransferLine::cancel() {
  if (!child_ || !child_->running()) return;
  cancelled_ = true;
  disarm(false_start_timer_);
  child_->signal(SIGTERM);
  arm(kill_timer_, kKillUs, &TransferLine::kill_child);
}

void TransferLine::kill_child() {
  if (!child_ || !child_->running()) return;
  child_->signal(SIGKILL);
  send_cancel_sequence();
}

void TransferLine::send_cancel_sequence() {
  // What lrzsz sends: eight CAN and ten backspaces over them.
  std::uint8_t cancel[18];
  std::memset(cancel, kCan, 8);
  std::memset(cancel + 8, kBackspace, 10);
  inner_transmit(cancel, sizeof cancel);
}

void TransferLine::child_exited(int status) {
  // What the child wrote last (a cancel sequence, often) goes out now, as far
  // as the line takes it: the wire's pace is no reason to lose it.
  const std::size_t last = std::min(to_host_.size(), inner_->transmit_room());
  inner_transmit(to_host_.data(), last);
  desk_.wire_bytes(*this, 0, last);
  to_host_.clear();
  parser_.finish();
  for (auto* timer : {&last_word_timer_, &false_start_timer_, &kill_timer_, &pace_timer_})
    disarm(*timer);
  const Progress progress = parser_.progress();
  const bool cancelled = cancelled_ || progress.cancelled || !progress.complete;
  // Gone once this call, which came from it, has returned.
  host_->post([done = std::shared_ptr<ChildProcess>(std::move(child_))] {});
  child_pid_.store(-1);
  waiting_writable_ = false;
  to_child_.clear();
  desk_.ended(*this, progress, cancelled_, status);
  if (cancelled) {
    begin_drain();
    return;
  }
  late_word_ = finishing_ ? last_word_.substr(host_given_) : std::string();
  release_line();
  // A host may go on to the other direction at once (sz, then rz).
  cooldown_kind_ = receiving_ ? StartKind::kDownload : StartKind::kUpload;
  std::vector<std::uint8_t> after;
  after.swap(after_);
  pass(after.data(), after.size());
}

void TransferLine::begin_drain() {
  // The host's bytes still on their way are protocol, not text.
  to_child_.clear();
  mode_.store(Mode::kDraining);
  drain_start_us_ = now_us();
  drained_ = 0;
  drain_cans_ = 0;
  host_cancelled_ = false;
  drain_tail_.clear();
  last_drain_read_us_ = drain_start_us_;
  arm(drain_timer_, kDrainQuietUs, &TransferLine::drain_quiet);
  if (host_paused_) {
    host_paused_ = false;
    inner_receive_ready();
  }
}

void TransferLine::drain(const std::uint8_t* data, std::size_t size) {
  const std::uint64_t now = now_us();
  drain_tail_.feed(data, size, now - last_drain_read_us_ >= DrainTail::kQuietGapUs);
  last_drain_read_us_ = now;
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t byte = data[i];
    // The host's own cancel sequence (CANs, then backspaces) is the last of
    // the protocol, give or take a frame's tail: the quiet after it ends the
    // drain sooner.
    if (byte == kCan) {
      ++drain_cans_;
    } else if (byte == kBackspace && drain_cans_ >= 2) {
      host_cancelled_ = true;
    } else {
      drain_cans_ = 0;
    }
  }
  drained_ += size;
  if (drained_ >= kDrainBytes || now_us() - drain_start_us_ >= kDrainUs) {
    end_drain();
    return;
  }
  arm(drain_timer_, host_cancelled_ ? kDrainAfterCancelUs : kDrainQuietUs,
      &TransferLine::drain_quiet);
}

void TransferLine::drain_quiet() {
  if (mode_.load() == Mode::kDraining) end_drain();
}

void TransferLine::end_drain() {
  disarm(drain_timer_);
  release_line();
  // A run of text at the very end is the host talking again, not protocol.
  const std::vector<std::uint8_t> text = drain_tail_.take();
  if (!text.empty()) pass(text.data(), text.size());
}

}  // namespace peripherals::transfer
