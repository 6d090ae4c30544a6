// The modem line on the tests' rig: the modem at COM2 of a machine on the
// test clock, a fake telephone network, and a terminal that works the UART
// through its registers the way a driver does (polling, no interrupts).
#pragma once
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "hardware/uart_8250.h"
#include "pc/clock.h"
#include "pc/machine.h"
#include "pc/uart.h"
#include "peripherals/modem/connector.h"
#include "peripherals/modem/modem_line.h"
#include "support/eventually.h"
#include "support/rig.h"

namespace modem_test {

using peripherals::modem::ConnectResult;

// The far side of the modem's calls, worked by the test.
class FakeConnector final : public peripherals::modem::Connector {
 public:
  struct Dial {
    std::string host;
    std::uint16_t port;
  };

  void connect(const std::string& host, std::uint16_t port, ConnectHandler done) override {
    dials.push_back({host, port});
    pending_ = std::move(done);
    dial_abandoned_ = false;
  }
  void answer() override {
    ++answers;
    if (!caller_) {
      closed_handler_();
      return;
    }
    caller_ = false;
    connected_ = true;
    if (!caller_sent_.empty()) remote_sends(std::exchange(caller_sent_, {}));
  }
  void send(const std::uint8_t* data, std::size_t size) override {
    if (connected_) sent.append(reinterpret_cast<const char*>(data), size);
  }
  // Keeps the dial's handler: an outcome already on its way may still come.
  void close() override {
    ++closes;
    dial_abandoned_ = true;
    connected_ = false;
    reading = false;
  }
  void set_reading(std::size_t at_most) override {
    reading = at_most > 0;
    read_limit = at_most;
  }

  // The network's side.
  bool dialling() const { return pending_ && !dial_abandoned_; }
  void complete(ConnectResult result) {
    ConnectHandler done = std::move(pending_);
    pending_ = nullptr;
    if (result == ConnectResult::kConnected && !dial_abandoned_) connected_ = true;
    done(result);
  }
  void remote_sends(const std::string& bytes) {
    data_handler_(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  }
  void remote_closes() {
    connected_ = false;
    reading = false;
    closed_handler_();
  }
  void caller_arrives(std::string sent_first = {}) {
    caller_ = true;
    caller_sent_ = std::move(sent_first);
    incoming_handler_();
  }
  void caller_leaves() {
    caller_ = false;
    incoming_gone_handler_();
  }
  bool connected() const { return connected_; }

  std::vector<Dial> dials;
  std::string sent;
  int closes = 0;
  int answers = 0;
  bool reading = false;
  std::size_t read_limit = 0;

 private:
  ConnectHandler pending_;
  bool dial_abandoned_ = false;
  bool connected_ = false;
  bool caller_ = false;
  std::string caller_sent_;
};

struct RigOptions {
  peripherals::modem::Phonebook phonebook = {};
  bool telnet = false;
  bool pace = false;           // characters take their time between UART and modem
  std::uint32_t pace_bps = 0;  // with pace: the rate whatever the divisor
  peripherals::modem::TelnetTerminal terminal = {};
};

class ModemRig {
 public:
  static constexpr std::uint16_t kBase = pc::Machine::kCom2Base;

  // On the fake network.
  explicit ModemRig(RigOptions options = {})
      : net_(new FakeConnector),
        modem_(std::make_unique<peripherals::modem::ModemLine>(
            std::unique_ptr<peripherals::modem::Connector>(net_), std::move(options.phonebook),
            options.telnet, options.terminal)),
        rig_({.machine = {.pace = options.pace, .pace_bps = options.pace_bps},
              .lines = {{kBase, modem_.get()}}}) {
    open_terminal();
  }
  // On the given one (net() is then not to be used).
  ModemRig(std::unique_ptr<peripherals::modem::Connector> connector, RigOptions options)
      : modem_(std::make_unique<peripherals::modem::ModemLine>(
            std::move(connector), std::move(options.phonebook), options.telnet)),
        rig_({.machine = {.pace = options.pace}, .lines = {{kBase, modem_.get()}}}) {
    open_terminal();
  }

  void set_rate(unsigned baud) {
    using namespace pc::uart;
    const unsigned divisor = kClockDivisorBase / baud;
    out(kLcr, kLcrDlab | 0x03);
    out(kRbrThr, static_cast<std::uint8_t>(divisor & 0xFF));
    out(kIer, static_cast<std::uint8_t>(divisor >> 8));
    out(kLcr, 0x03);
  }
  void set_mcr(std::uint8_t value) { out(pc::uart::kMcr, value); }
  void set_dtr(bool on) {
    using namespace pc::uart;
    set_mcr(static_cast<std::uint8_t>((on ? kMcrDtr : 0) | kMcrRts | kMcrOut2));
  }

  // The terminal sends these bytes: all at the present time unpaced, else
  // each as soon as the transmitter takes it.
  void send(const std::string& bytes) {
    for (char c : bytes) {
      while (!(in(pc::uart::kLsr)&pc::uart::kLsrThrEmpty)) clock().advance_us(100);
      out(pc::uart::kRbrThr, static_cast<std::uint8_t>(c));
    }
  }
  // Everything the modem has sent the terminal since the last call.
  std::string received() {
    settle();
    std::string text;
    while (in(pc::uart::kLsr)&pc::uart::kLsrDataReady) {
      text += static_cast<char>(in(pc::uart::kRbrThr));
    }
    return text;
  }
  // Paced: reads as a driver would, every millisecond for ms of test time.
  std::string received_for_ms(int ms) {
    std::string text;
    for (int i = 0; i < ms; ++i) {
      clock().advance_us(1000);
      text += received();
    }
    return text;
  }
  // Reads until text has arrived or deadline_ms of real time have passed:
  // for calls over real sockets, whose events the test clock cannot hurry.
  std::string received_until(const std::string& text, int deadline_ms = 5000) {
    std::string got;
    support::eventually(
        [&] {
          got += received();
          return got.find(text) != std::string::npos;
        },
        std::chrono::milliseconds(deadline_ms));
    return got + received();
  }
  // A command line, answered at once; returns the answer.
  std::string command(const std::string& line) {
    received();
    send(line + "\r");
    return received();
  }
  // What waits in the UART's backlog for the terminal to read.
  std::size_t backlog() {
    settle();
    return machine().uart(kBase)->backlog();
  }
  // Reads until nothing more comes; the most the backlog held after the
  // first look and after each read goes to *most_waiting.
  std::string received_all(std::size_t* most_waiting) {
    std::string text;
    *most_waiting = backlog();
    for (std::string got = received(); !got.empty(); got = received()) {
      text += got;
      *most_waiting = std::max(*most_waiting, backlog());
    }
    return text;
  }
  std::uint8_t msr() {
    settle();
    return in(pc::uart::kMsr);
  }
  void advance_ms(std::uint64_t ms) { clock().advance_us(ms * 1000); }

  // Dials and lets the network answer; leaves the CONNECT unread.
  void connect(const std::string& line = "ATDTbbs.example.org") {
    send(line + "\r");
    // Paced, the last character is still on the wire.
    for (int i = 0; i < 100 && !net().dialling(); ++i) clock().advance_us(100);
    net().complete(ConnectResult::kConnected);
  }

  // The modem works on the event loop: what it was told has happened.
  FakeConnector& net() {
    settle();
    return *net_;
  }
  support::TestClock& clock() { return rig_.clock(); }
  pc::Machine& machine() { return rig_.machine(); }

 private:
  // 2400 baud 8N1, DTR, RTS and OUT2: the terminal's open.
  void open_terminal() {
    set_rate(2400);
    set_mcr(pc::uart::kMcrDtr | pc::uart::kMcrRts | pc::uart::kMcrOut2);
  }
  void settle() { machine().wait_until_idle(); }
  void out(std::uint16_t offset, std::uint8_t value) {
    machine().out(static_cast<std::uint16_t>(kBase + offset), value);
  }
  std::uint8_t in(std::uint16_t offset) {
    return machine().in(static_cast<std::uint16_t>(kBase + offset));
  }

  FakeConnector* net_ = nullptr;
  // The modem outlives the machine, whose power-off stops it.
  std::unique_ptr<peripherals::modem::ModemLine> modem_;
  support::Rig rig_;
};

}  // namespace modem_test
