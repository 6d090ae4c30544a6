// A line for tests: records every byte the UART sends, with the clock time it
// left, and injects bytes as the remote side sends them, no faster than the
// UART has room for them, as a real line's far end waits when told to.
#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "pc/clock.h"
#include "pc/line.h"
#include "pc/mutex.h"
#include "pc/thread_annotations.h"

namespace support {

class TestLine final : public pc::Line {
 public:
  struct Sent {
    std::uint64_t at_us;
    std::uint8_t byte;
  };

  explicit TestLine(pc::Clock& clock) : clock_(clock) {}

  void transmit(std::uint8_t byte) override REQUIRES(pc::the_pc_lock);
  void configure(const pc::LineSettings& settings) override REQUIRES(pc::the_pc_lock);
  void set_control(bool dtr, bool rts) override REQUIRES(pc::the_pc_lock);
  void start(pc::LineHost& host) override;
  void stop() override;
  void receive_ready() override REQUIRES(pc::the_pc_lock);

  // The remote side sends these bytes. What the UART has no room for yet
  // waits here and follows when it has.
  void inject(std::string_view bytes);
  std::size_t waiting() const;
  void set_modem_status(const pc::ModemStatus& status);
  // Called with each byte sent (PC lock held); a test can answer from it with
  // inject(), as a modem would: the answer follows from the machine thread.
  void set_responder(std::function<void(std::uint8_t)> responder);

  std::string sent() const;
  std::vector<Sent> sent_log() const;
  void clear_sent();
  pc::LineSettings settings() const;
  bool dtr() const;
  bool rts() const;

 private:
  void feed() EXCLUDES(pc::the_pc_lock);
  void post_feed();

  pc::Clock& clock_;
  std::atomic<pc::LineHost*> host_{nullptr};
  pc::Mutex feed_mutex_ ACQUIRED_BEFORE(pc::the_pc_lock);
  mutable pc::Mutex mutex_ ACQUIRED_AFTER(pc::the_pc_lock);
  std::string pending_ GUARDED_BY(mutex_);
  std::size_t pending_at_ GUARDED_BY(mutex_) = 0;
  std::vector<Sent> sent_ GUARDED_BY(mutex_);
  pc::LineSettings settings_ GUARDED_BY(mutex_);
  bool dtr_ GUARDED_BY(mutex_) = false;
  bool rts_ GUARDED_BY(mutex_) = false;
  std::function<void(std::uint8_t)> responder_ GUARDED_BY(mutex_);
};

}  // namespace support
