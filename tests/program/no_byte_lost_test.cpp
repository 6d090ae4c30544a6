// Whole program: host bytes are never lost. Unpaced, the wire moves as fast
// as the program takes bytes from its receive ring, so whatever the program
// is doing (its main loop in either mode, the start-up, a menu, the viewer, a
// message box, a dial script's wait) a flood far larger than the ring reaches
// the handler complete and in order, and the ring never drops one. Paced at
// the UART's rate, a full ring drops each new byte and counts it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "fixtures/temp_current_dir.h"
#include "main/state.h"
#include "pc/keyboard.h"
#include "pc/machine.h"
#include "serial/async.h"
#include "support/program.h"

namespace {

namespace key = pc::key;
constexpr std::size_t kRingRoom = program::RecMask;  // one slot stays empty
constexpr std::size_t kFlood = 1 << 20;

// Numbered lines of every printable character, so that a lost, doubled or
// swapped byte changes the text.
std::string flood(std::size_t size) {
  std::string text;
  text.reserve(size + 80);
  for (int line = 0; text.size() < size; ++line) {
    std::string row = std::to_string(line) + ":";
    for (char c = '!'; row.size() < 70; ++c) row += c;
    text += row + "\r\n";
  }
  text.resize(size);
  return text;
}

// The megabyte flood, made once for all the tests.
const std::string& big_flood() {
  static const std::string text = flood(kFlood);
  return text;
}

// What waits in the ring, oldest first.
std::string ring_contents() {
  std::string bytes;
  const std::uint16_t head = program::RecHead.load();
  for (std::uint16_t at = program::RecTail.load(); at != head; at = (at + 1) & program::RecMask) {
    bytes.push_back(static_cast<char>(program::RecBuffer[at]));
  }
  return bytes;
}

bool screen_shows(const support::Program& p, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (p.row_text(row).find(text) != std::string::npos) return true;
  }
  return false;
}

// Where two streams first differ, for a readable failure on a megabyte.
testing::AssertionResult same_stream(const std::string& got, const std::string& want) {
  if (got == want) return testing::AssertionSuccess();
  std::size_t at = 0;
  while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
  return testing::AssertionFailure()
         << "got " << got.size() << " bytes, want " << want.size() << "; first difference at " << at
         << ": got \"" << got.substr(at, 20) << "\", want \"" << want.substr(at, 20) << "\"";
}

// Every byte the program's handler read from the UART's receive buffer.
class HandlerReads {
 public:
  // expected_bytes: about how many the handler will read; the handler makes
  // three accesses for each (IIR, RBR and the end of interrupt), so room for
  // them spares the trace its copies as it grows.
  explicit HandlerReads(pc::Machine& machine, std::size_t expected_bytes = 0) : machine_(machine) {
    trace_.reserve(3 * expected_bytes + 1024);
    machine_.set_io_trace(&trace_);
  }
  ~HandlerReads() { stop(); }
  void stop() { machine_.set_io_trace(nullptr); }
  std::string bytes() {
    stop();
    std::string read;
    read.reserve(trace_.size() / 3);
    for (const pc::IoAccess& access : trace_) {
      if (access.kind == pc::IoAccess::kIn && access.port == pc::Machine::kCom2Base) {
        read.push_back(static_cast<char>(access.value));
      }
    }
    return read;
  }

 private:
  pc::Machine& machine_;
  std::vector<pc::IoAccess> trace_;
};

// The last whole line of a flood, as the page shows it.
std::string last_line(const std::string& sent) {
  const std::size_t end = sent.rfind("\r\n");
  const std::size_t start = sent.rfind("\r\n", end - 1) + 2;
  return sent.substr(start, end - start);
}

struct Busy {
  const char* name;
  std::function<void(support::Program&)> open;
  std::function<void(support::Program&)> close;
};

void PrintTo(const Busy& busy, std::ostream* out) { *out << busy.name; }

class Unpaced : public testing::TestWithParam<Busy> {
 protected:
  void SetUp() override { dir.write("dial.cmd", "waitfor NEVER\n"); }

  fixtures::TempCurrentDir dir;  // for the dial script's case
  support::Program p;
};

TEST_P(Unpaced, AFloodReachesTheHandlerCompleteAndInOrderAndTheRingDropsNothing) {
  p.start();
  const std::uint64_t overruns_before = p.machine().lost_bytes(pc::Machine::kCom2Base);
  GetParam().open(p);
  const std::string& sent = big_flood();
  HandlerReads reads(p.machine(), sent.size());
  p.host(sent);
  EXPECT_EQ(p.machine().lost_bytes(pc::Machine::kCom2Base), overruns_before);
  GetParam().close(p);

  EXPECT_TRUE(same_stream(reads.bytes(), sent));
  EXPECT_EQ(p.machine().lost_bytes(pc::Machine::kCom2Base), overruns_before);
  EXPECT_EQ(p.line().waiting(), 0u);
  EXPECT_EQ(ring_contents(), "");
}

INSTANTIATE_TEST_SUITE_P(
    Program, Unpaced,
    testing::Values(Busy{"TerminalMode", [](support::Program&) {},
                         [](support::Program& p) {
                           EXPECT_TRUE(screen_shows(p, last_line(big_flood())));
                         }},
                    Busy{"ClientMode", [](support::Program&) { program::mode = 2; },
                         [](support::Program&) { program::mode = 1; }},
                    // While a menu or the viewer is open nothing reads the ring: it fills,
                    // the rest waits at the far end until the main loop runs again.
                    Busy{"MainMenu", [](support::Program& p) { p.key(key::kF10); },
                         [](support::Program& p) {
                           EXPECT_EQ(ring_contents().size(), kRingRoom)
                               << "full, and nothing dropped";
                           EXPECT_GT(p.line().waiting(), 0u);
                           p.key(key::kEsc);
                         }},
                    Busy{"Viewer", [](support::Program& p) { p.key(key::kF9); },
                         [](support::Program& p) { p.key(key::kEsc); }},
                    // Nothing in the program sets connected; set, it makes Manual Dial
                    // show a message box that waits for Enter.
                    Busy{"MessageBox",
                         [](support::Program& p) {
                           program::connected = 1;
                           p.keys({key::kF10, key::for_char('m'), key::kEnter});
                           ASSERT_EQ(p.text(20, 42, 15), "You are already online!");
                         },
                         [](support::Program& p) {
                           p.keys({key::kEnter, key::kEsc});
                           program::connected = 0;
                         }},
                    // The script's wait reads the ring itself, looking for its text.
                    Busy{"DialScriptWaiting",
                         [](support::Program& p) {
                           p.keys({key::kF10, key::kEnter});
                         },
                         [](support::Program& p) {
                           EXPECT_EQ(ring_contents(), "") << "the wait took every byte";
                           p.key(key::kEsc);
                         }}),
    [](const testing::TestParamInfo<Busy>& info) { return std::string(info.param.name); });

// The start-up sends its initialisation string and reads nothing for a while;
// a host that answers at once with a flood waits for it.
TEST(UnpacedStartUp, AFloodDuringTheInitialisationStringWaitsForTheMainLoop) {
  support::Program p;
  const std::string& sent = big_flood();
  const std::uint64_t overruns_before = p.machine().lost_bytes(pc::Machine::kCom2Base);
  HandlerReads reads(p.machine(), sent.size());
  bool answered = false;
  p.line().set_responder([&](std::uint8_t) {
    if (!std::exchange(answered, true)) p.line().inject(sent);
  });
  p.start();

  // The driver's start-up reads RBR while it clears the UART; the flood
  // began after that, with the first byte of the initialisation string.
  std::string got = reads.bytes();
  ASSERT_GE(got.size(), sent.size());
  EXPECT_TRUE(same_stream(got.substr(got.size() - sent.size()), sent));
  EXPECT_EQ(p.machine().lost_bytes(pc::Machine::kCom2Base), overruns_before);
  EXPECT_TRUE(screen_shows(p, last_line(sent)));
}

TEST(PacedPastTheRing, EachDroppedByteIsCountedAndTheRingKeepsWhatItHeld) {
  support::Program p(support::ProgramOptions{.pace = true});
  p.start();
  const std::uint64_t overruns_before = p.machine().lost_bytes(pc::Machine::kCom2Base);
  p.key(key::kF10);
  const std::string sent = flood(kRingRoom + 1234);
  p.host(sent);
  // 2400 baud, 8N1: a character every 1/240 s.
  p.clock().advance_us((sent.size() + 10) * 1'000'000 / 240);
  p.machine().wait_until_idle();

  EXPECT_EQ(p.line().waiting(), 0u);
  EXPECT_EQ(p.machine().lost_bytes(pc::Machine::kCom2Base) - overruns_before, 1234u);
  EXPECT_EQ(ring_contents(), sent.substr(0, kRingRoom));

  // Once read, the ring takes bytes again without loss.
  p.key(key::kEsc);
  EXPECT_EQ(ring_contents(), "");
  p.key(key::kF10);
  p.host("after the overrun\r\n");
  p.clock().advance_us(30 * 1'000'000 / 240);
  p.machine().wait_until_idle();
  EXPECT_EQ(ring_contents(), "after the overrun\r\n");
  EXPECT_EQ(p.machine().lost_bytes(pc::Machine::kCom2Base) - overruns_before, 1234u);
}

}  // namespace
