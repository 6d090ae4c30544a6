// The recording test line.
#include "support/test_line.h"

#include <stdexcept>

#include "pc/machine.h"

namespace support {

namespace {
// Set while a responder runs: inside the UART's work, on the CPU.
thread_local bool t_answering = false;
}  // namespace

void TestLine::transmit(std::uint8_t byte) {
  std::function<void(std::uint8_t)> responder;
  {
    std::lock_guard lock(mutex_);
    sent_.push_back({clock_.now_us(), byte});
    // Copied under the lock, so set_responder() can replace the original while this copy runs. The
    // call itself must come after the unlock, since inject() takes the same non-recursive mutex.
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
  std::lock_guard lock(mutex_);
  settings_ = settings;
}

void TestLine::set_control(bool dtr, bool rts) {
  std::lock_guard lock(mutex_);
  dtr_ = dtr;
  rts_ = rts;
}

void TestLine::start(pc::LineHost& host) {
  host_ = &host;
  // Null when the host is not a Machine; on_cpu() then posts its work to the host.
  machine_ = dynamic_cast<pc::Machine*>(&host);
}

void TestLine::stop() {
  host_ = nullptr;
  machine_ = nullptr;
}

// The UART calls in the middle of its work: the bytes follow from the loop.
void TestLine::receive_ready() {
  if (host_) host_->post([this] { feed(); });
}

void TestLine::on_cpu(std::function<void()> fn) {
  // The flag is per thread, so only calls made from within a responder are deferred; they must not
  // feed the UART while it is still transmitting.
  if (t_answering || !machine_) {
    host_->post(std::move(fn));
  } else {
    machine_->on_cpu(fn);
  }
}

void TestLine::inject(std::string_view bytes) {
  if (!port_) throw std::logic_error("TestLine::inject: the line is not wired to a UART");
  if (!host_) {
    // No machine runs the UART: nothing can pause, so everything goes in.
    port_->receive(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    return;
  }
  {
    std::lock_guard lock(mutex_);
    pending_.append(bytes);
  }
  on_cpu([this] { feed(); });
}

void TestLine::feed() {
  // A posted feed can run after stop() has cleared the host.
  if (!host_) return;
  for (bool more = true; more;) {
    const std::size_t room = port_->receive_room();
    std::string chunk;
    {
      std::lock_guard lock(mutex_);
      // With 10 bytes pending and room for 4, this takes 4 and goes round again. If the room is
      // then 0, the chunk is empty and the other 6 wait for receive_ready().
      chunk = pending_.substr(pending_at_, room);
      pending_at_ += chunk.size();
      more = pending_at_ != pending_.size();
      if (!more) {
        pending_.clear();
        pending_at_ = 0;
      }
    }
    if (chunk.empty()) return;
    // Called without the lock, so the UART may call back into this line's locking methods.
    port_->receive(reinterpret_cast<const std::uint8_t*>(chunk.data()), chunk.size());
  }
}

std::size_t TestLine::waiting() const {
  std::lock_guard lock(mutex_);
  // Delivered bytes stay in pending_ until it is drained, so the offset is subtracted.
  return pending_.size() - pending_at_;
}

void TestLine::set_modem_status(const pc::ModemStatus& status) {
  if (!port_) throw std::logic_error("TestLine::set_modem_status: the line is not wired to a UART");
  if (!host_) {
    port_->set_modem_status(status);
    return;
  }
  // The status is captured by value because a posted call can run after the caller's reference is
  // gone.
  on_cpu([this, status] { port_->set_modem_status(status); });
}

void TestLine::set_responder(std::function<void(std::uint8_t)> responder) {
  std::lock_guard lock(mutex_);
  responder_ = std::move(responder);
}

std::string TestLine::sent() const {
  std::lock_guard lock(mutex_);
  std::string bytes;
  for (const Sent& s : sent_) bytes.push_back(static_cast<char>(s.byte));
  return bytes;
}

std::vector<TestLine::Sent> TestLine::sent_log() const {
  std::lock_guard lock(mutex_);
  return sent_;
}

void TestLine::clear_sent() {
  std::lock_guard lock(mutex_);
  // Only the log is emptied; the responder and any pending input stay.
  sent_.clear();
}

pc::LineSettings TestLine::settings() const {
  std::lock_guard lock(mutex_);
  return settings_;
}

bool TestLine::dtr() const {
  // False until the first set_control() call.
  std::lock_guard lock(mutex_);
  return dtr_;
}

bool TestLine::rts() const {
  std::lock_guard lock(mutex_);
  return rts_;
}

}  // namespace support
