// The recording line decorator.
#include "peripherals/capture/capture_line.h"

#include "pc/clock.h"

namespace peripherals {

// Wraps another line and logs the bytes crossing it in both directions: transmit() records
// outgoing ones, while the inner line is attached to tap_, which records incoming ones before
// handing them to the real port.
CaptureLine::CaptureLine(std::unique_ptr<pc::Line> inner, std::string port_name, CaptureLog& log)
    : inner_(std::move(inner)), log_(log), port_number_(log.add_port(std::move(port_name))) {}

void CaptureLine::attach(pc::LinePort& port) {
  pc::Line::attach(port);
  inner_->attach(tap_);
}

void CaptureLine::start(pc::LineHost& host) {
  // Set before the inner line starts, so bytes it hands over while starting already carry the
  // machine's time.
  clock_.store(&host.clock());
  // The log keeps only the first origin it is given, so lines sharing it count from the same zero.
  log_.set_origin_us(host.clock().now_us());
  inner_->start(host);
}

void CaptureLine::stop() { inner_->stop(); }

void CaptureLine::transmit(std::uint8_t byte) {
  // Recorded before it is passed on, so an answer the inner line gives at once is logged after it.
  log_.record(port_number_, CaptureLog::Direction::kOut, now_us(), &byte, 1);
  inner_->transmit(byte);
}

void CaptureLine::configure(const pc::LineSettings& settings) { inner_->configure(settings); }

void CaptureLine::set_control(bool dtr, bool rts) { inner_->set_control(dtr, rts); }

void CaptureLine::receive_ready() { inner_->receive_ready(); }

std::uint64_t CaptureLine::now_us() const {
  const pc::Clock* clock = clock_.load();
  return clock ? clock->now_us() : 0;
}

void CaptureLine::Tap::receive(const std::uint8_t* data, std::size_t size) {
  owner_.log_.record(owner_.port_number_, CaptureLog::Direction::kIn, owner_.now_us(), data, size);
  owner_.port_->receive(data, size);
}

std::size_t CaptureLine::Tap::receive_room() const { return owner_.port_->receive_room(); }

void CaptureLine::Tap::set_modem_status(const pc::ModemStatus& status) {
  owner_.port_->set_modem_status(status);
}

}  // namespace peripherals
