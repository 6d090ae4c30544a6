// The recording test line.
#include "pc/test_line.h"

#include <stdexcept>

namespace pc {

void TestLine::transmit(std::uint8_t byte) {
  std::function<void(std::uint8_t)> responder;
  {
    std::lock_guard lock(mutex_);
    sent_.push_back({clock_.now_us(), byte});
    // Copied under the lock, so a set_responder() made during the call replaces the member without
    // destroying the function being run.
    responder = responder_;
  }
  // Outside our lock: the responder typically injects, which re-enters the UART.
  if (responder) responder(byte);
}

void TestLine::configure(const LineSettings& settings) {
  std::lock_guard lock(mutex_);
  settings_ = settings;
}

void TestLine::set_control(bool dtr, bool rts) {
  std::lock_guard lock(mutex_);
  dtr_ = dtr;
  rts_ = rts;
}

void TestLine::inject(std::string_view bytes) {
  // Throws before port_ is dereferenced, so a test that forgot the wiring gets a clear error, not
  // a null access.
  if (!port_) throw std::logic_error("TestLine::inject: the line is not wired to a UART");
  // mutex_ is not held here: a byte the UART sends in answer comes back through transmit(), which
  // takes it.
  port_->receive(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

void TestLine::set_modem_status(const ModemStatus& status) {
  if (!port_) throw std::logic_error("TestLine::set_modem_status: the line is not wired to a UART");
  port_->set_modem_status(status);
}

void TestLine::set_responder(std::function<void(std::uint8_t)> responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

std::string TestLine::sent() const {
  std::lock_guard lock(mutex_);
  std::string bytes;
  // Bytes come in the order sent, without their times; a zero byte is kept, since the string goes
  // by length.
  for (const Sent& s : sent_) bytes.push_back(static_cast<char>(s.byte));
  return bytes;
}

std::vector<TestLine::Sent> TestLine::sent_log() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

void TestLine::clear_sent() {
  std::lock_guard lock(mutex_);
  // Only the record goes; the responder, settings and control lines stay.
  sent_.clear();
}

LineSettings TestLine::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

bool TestLine::dtr() const {
  std::lock_guard lock(mutex_);
  return dtr_;
}

bool TestLine::rts() const {
  std::lock_guard lock(mutex_);
  return rts_;
}

}  // namespace pc
