// The built-in modem on the virtual PC and a fake telephone network: the
// terminal's bytes in command mode and online (where +++ and its guard times
// take it back), calls that connect, fail, close and ring, host data, and time.
//
// Input: the first byte's low bit turns telnet on. Then operations, each a
// byte whose value modulo kOperations picks it, most followed by a count
// byte and that many bytes of data.
#include <cstddef>
#include <cstdint>
#include <string>

#include "modem_rig.h"

namespace {

enum Operation : std::uint8_t {
  kTerminalSends,
  kTime,
  kDialConnects,
  kDialFails,
  kHostSends,
  kHostCloses,
  kCallerArrives,
  kCallerLeaves,
  kDtr,
  kOperations
};

class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  std::uint8_t byte() { return done() ? 0 : data_[at_++]; }
  std::string bytes(std::size_t count) {
    std::string out;
    while (count-- > 0 && !done()) out.push_back(static_cast<char>(data_[at_++]));
    return out;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  modem_test::ModemRig rig({.telnet = (in.byte() & 1) != 0});
  rig.set_rate(2400);
  rig.set_dtr(true);
  bool caller_waiting = false;
  while (!in.done()) {
    switch (in.byte() % kOperations) {
      case kTerminalSends: rig.send(in.bytes(in.byte())); break;
      // Up to 2.55 s: enough to cross every guard time and dial timeout.
      case kTime: rig.advance_ms(in.byte() * 10u); break;
      case kDialConnects:
      case kDialFails: {
        if (!rig.net().dialling()) break;
        static constexpr modem_test::ConnectResult kFailures[] = {
            modem_test::ConnectResult::kRefused, modem_test::ConnectResult::kNotFound,
            modem_test::ConnectResult::kFailed};
        const std::uint8_t how = in.byte();
        rig.net().complete(how % 4 == 0 ? modem_test::ConnectResult::kConnected
                                        : kFailures[how % 3]);
        break;
      }
      case kHostSends: {
        const std::string bytes = in.bytes(in.byte());
        if (rig.net().connected()) rig.net().remote_sends(bytes);
        break;
      }
      case kHostCloses:
        if (rig.net().connected()) rig.net().remote_closes();
        break;
      case kCallerArrives:
        if (!rig.net().connected() && !caller_waiting) {
          rig.net().caller_arrives(in.bytes(in.byte() % 16));
          caller_waiting = true;
        }
        break;
      case kCallerLeaves:
        if (caller_waiting && !rig.net().connected()) {
          rig.net().caller_leaves();
          caller_waiting = false;
        }
        break;
      case kDtr: rig.set_dtr((in.byte() & 1) != 0); break;
    }
    // An answered caller is the call now.
    if (rig.net().answers > 0 && rig.net().connected()) caller_waiting = false;
    rig.received();
  }
  return 0;
}
