// A line that records every byte crossing it into the capture log and passes
// everything else through unchanged, so that capturing changes nothing the
// program sees.
#pragma once
#include <atomic>
#include <memory>
#include <string>

#include "pc/line.h"
#include "peripherals/capture/capture_log.h"

namespace pc {
class Clock;
}

namespace peripherals {

class CaptureLine final : public pc::Line {
 public:
  CaptureLine(std::unique_ptr<pc::Line> inner, std::string port_name, CaptureLog& log);

  void attach(pc::LinePort& port) override;
  void start(pc::LineHost& host) override;
  void stop() override;
  void transmit(std::uint8_t byte) override;
  void configure(const pc::LineSettings& settings) override;
  void set_control(bool dtr, bool rts) override;
  void receive_ready() override;
  std::size_t transmit_room() const override { return inner_->transmit_room(); }
  bool eight_bit_clean() const override { return inner_->eight_bit_clean(); }

  pc::Line& inner() { return *inner_; }

 private:
  // Stands between the inner line and the UART, recording what the line
  // hands over.
  class Tap final : public pc::LinePort {
   public:
    explicit Tap(CaptureLine& owner) : owner_(owner) {}
    void receive(const std::uint8_t* data, std::size_t size) override;
    std::size_t receive_room() const override;
    void set_modem_status(const pc::ModemStatus& status) override;

   private:
    CaptureLine& owner_;
  };

  std::uint64_t now_us() const;

  std::unique_ptr<pc::Line> inner_;
  CaptureLog& log_;
  const std::uint8_t port_number_;  // the log's number for this port
  Tap tap_{*this};
  std::atomic<const pc::Clock*> clock_{nullptr};  // the machine's, from power-on
};

}  // namespace peripherals
