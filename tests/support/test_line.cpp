// The recording test line.
#include "support/test_line.h"

#include <stdexcept>

namespace support {

namespace {
// Set while a responder runs: inside the UART's call, with the PC lock held.
thread_local bool t_answering = false;
}  // namespace

void TestLine::transmit(std::uint8_t byte) {
  std::function<void(std::uint8_t)> responder;
  {
    pc::MutexLock lock(mutex_);
    sent_.push_back({clock_.now_us(), byte});
    responder = responder_;
  }
  // Outside our lock: the responder typically injects.
  if (responder) {
    t_answering = true;
    responder(byte);
    t_answering = false;
  }
}

void TestLine::configure(const pc::LineSettings& settings) {
  pc::MutexLock lock(mutex_);
  settings_ = settings;
}

void TestLine::set_control(bool dtr, bool rts) {
  pc::MutexLock lock(mutex_);
  dtr_ = dtr;
  rts_ = rts;
}

void TestLine::start(pc::LineHost& host) { host_ = &host; }
void TestLine::stop() { host_ = nullptr; }
// The UART calls with the PC lock held: the bytes follow from the machine thread.
void TestLine::receive_ready() { post_feed(); }

void TestLine::inject(std::string_view bytes) {
  if (!port_) throw std::logic_error("TestLine::inject: the line is not wired to a UART");
  if (!host_) {
    // No machine runs the UART: nothing can pause, so everything goes in.
    port_->receive(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return;
  }
  {
    pc::MutexLock lock(mutex_);
    pending_.append(bytes);
  }
  // A responder answers with the PC lock held: its bytes follow from the
  // machine thread, as a modem's answer comes a moment later.
  if (t_answering) {
    post_feed();
  } else {
    feed();
  }
}

void TestLine::post_feed() {
  if (pc::LineHost* host = host_) host->post([this] { feed(); });
}

void TestLine::feed() {
  if (!host_) return;
  // One feeder at a time from the look at the room to the hand-over, so two
  // (a test's inject, a posted one) cannot reorder bytes. The port's calls
  // take the PC lock.
  pc::MutexLock feeding(feed_mutex_);
  for (bool more = true; more;) {
    const std::size_t room = port_->receive_room();
    std::string chunk;
    {
      pc::MutexLock lock(mutex_);
      chunk = pending_.substr(pending_at_, room);
      pending_at_ += chunk.size();
      more = pending_at_ != pending_.size();
      if (!more) {
        pending_.clear();
        pending_at_ = 0;
      }
    }
    if (chunk.empty()) return;
    port_->receive(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size());
  }
}

std::size_t TestLine::waiting() const {
  pc::MutexLock lock(mutex_);
  return pending_.size() - pending_at_;
}

void TestLine::set_modem_status(const pc::ModemStatus& status) {
  if (!port_) throw std::logic_error("TestLine::set_modem_status: the line is not wired to a UART");
  port_->set_modem_status(status);
}

void TestLine::set_responder(std::function<void(std::uint8_t)> responder) {
  pc::MutexLock lock(mutex_);
  responder_ = std::move(responder);
}

std::string TestLine::sent() const {
  pc::MutexLock lock(mutex_);
  std::string bytes;
  for (const Sent& s : sent_) bytes.push_back(static_cast<char>(s.byte));
  return bytes;
}

std::vector<TestLine::Sent> TestLine::sent_log() const {
  pc::MutexLock lock(mutex_);
  return sent_;
}

void TestLine::clear_sent() {
  pc::MutexLock lock(mutex_);
  sent_.clear();
}

pc::LineSettings TestLine::settings() const {
  pc::MutexLock lock(mutex_);
  return settings_;
}

bool TestLine::dtr() const {
  pc::MutexLock lock(mutex_);
  return dtr_;
}

bool TestLine::rts() const {
  pc::MutexLock lock(mutex_);
  return rts_;
}

}  // namespace support
