// A line for tests: records every byte the UART sends, with the clock time it
// left, and injects bytes as the remote side sends them, no faster than the
// UART has room for them, as a real line's far end waits when told to. The
// test's calls reach the UART on the CPU (Machine::on_cpu).
#pragma once
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "pc/clock.h"
#include "pc/line.h"

namespace pc {
class Machine;
}

namespace support {

class TestLine final : public pc::Line {
 public:
  struct Sent {
    std::uint64_t at_us;
    std::uint8_t byte;
  };

  explicit TestLine(pc::Clock& clock) : clock_(clock) {}

  void transmit(std::uint8_t byte) override;
  void configure(const pc::LineSettings& settings) override;
  void set_control(bool dtr, bool rts) override;
  void start(pc::LineHost& host) override;
  void stop() override;
  void receive_ready() override;

  // The remote side sends these bytes. What the UART has no room for yet
  // waits here and follows when it has.
  void inject(std::string_view bytes);
  std::size_t waiting() const;
  void set_modem_status(const pc::ModemStatus& status);
  // Called with each byte sent, inside the UART's work; a test can answer
  // from it with inject(), as a modem would: the answer follows from the
  // event loop a moment later.
  void set_responder(std::function<void(std::uint8_t)> responder);

  std::string sent() const;
  std::vector<Sent> sent_log() const;
  void clear_sent();
  pc::LineSettings settings() const;
  bool dtr() const;
  bool rts() const;

 private:
  // On the CPU.
  void feed();
  // Runs fn on the CPU now (a machine's own or the test's thread); posted
  // when the UART is calling the line.
  void on_cpu(std::function<void()> fn);

  pc::Clock& clock_;
  pc::LineHost* host_ = nullptr;
  pc::Machine* machine_ = nullptr;
  mutable std::mutex mutex_;
  std::string pending_;
  std::size_t pending_at_ = 0;
  std::vector<Sent> sent_;
  pc::LineSettings settings_;
  bool dtr_ = false;
  bool rts_ = false;
  std::function<void(std::uint8_t)> responder_;
};

}  // namespace support
