// Whole program: host bytes that arrive while the program is busy elsewhere
// (a menu, the scrollback viewer, a message box) wait in the receive ring,
// every one of them, in order; past the ring's room each one dropped is
// counted by the PC and the ring keeps what it held.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "harness.h"
#include "main/state.h"
#include "pc/keyboard.h"
#include "serial/async.h"

namespace {

namespace key = pc::key;
constexpr std::size_t kRingRoom = program::RecMask;  // one slot stays empty

// Numbered lines of every printable character, so that a lost, doubled or
// swapped byte changes the text.
std::string flood(std::size_t size) {
  std::string text;
  for (int line = 0; text.size() < size; ++line) {
    std::string row = std::to_string(line) + ":";
    for (char c = '!'; row.size() < 70; ++c) row += c;
    text += row + "\r\n";
  }
  text.resize(size);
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

bool screen_shows(const harness::Program& p, const std::string& text) {
  for (int row = 1; row <= 25; ++row) {
    if (p.row_text(row).find(text) != std::string::npos) return true;
  }
  return false;
}

struct Busy {
  const char* name;
  std::function<void(harness::Program&)> open;
  std::function<void(harness::Program&)> close;
};

void PrintTo(const Busy& busy, std::ostream* out) { *out << busy.name; }

class WhileBusy : public testing::TestWithParam<Busy> {};

TEST_P(WhileBusy, EveryByteWaitsInOrderAndReachesTheScreenAfterwards) {
  harness::Program p;
  p.start();
  GetParam().open(p);
  const std::string sent = flood(8000);
  p.host(sent);

  EXPECT_EQ(p.machine().lost_bytes(pc::Machine::kCom2Base), 0u);
  EXPECT_EQ(ring_contents(), sent);

  GetParam().close(p);
  EXPECT_EQ(ring_contents(), "");
  // The last whole line of the flood is on the Text page.
  const std::size_t last = sent.rfind("\r\n", sent.size() - 3);
  EXPECT_TRUE(screen_shows(p, sent.substr(last + 2, sent.rfind("\r\n") - last - 2))) << sent.substr(last);
}

INSTANTIATE_TEST_SUITE_P(
    Program, WhileBusy,
    testing::Values(
        Busy{"MainMenu", [](harness::Program& p) { p.key(key::kF10); },
             [](harness::Program& p) { p.key(key::kEsc); }},
        Busy{"Viewer", [](harness::Program& p) { p.key(key::kF9); },
             [](harness::Program& p) { p.key(key::kEsc); }},
        // Nothing in the program sets connected; set, it makes Manual Dial
        // show a message box that waits for Enter.
        Busy{"MessageBox",
             [](harness::Program& p) {
               program::connected = 1;
               p.keys({key::kF10, key::for_char('m'), key::kEnter});
               ASSERT_EQ(p.text(20, 42, 15), "You are already online!");
             },
             [](harness::Program& p) { p.keys({key::kEnter, key::kEsc}); }}),
    [](const testing::TestParamInfo<Busy>& info) { return std::string(info.param.name); });

TEST(PastTheRing, ThePcCountsEachDroppedByteAndTheRingKeepsWhatItHeld) {
  harness::Program p;
  p.start();
  p.key(key::kF10);
  const std::string sent = flood(kRingRoom + 1234);
  p.host(sent);

  EXPECT_EQ(p.machine().lost_bytes(pc::Machine::kCom2Base), 1234u);
  EXPECT_EQ(ring_contents(), sent.substr(0, kRingRoom));

  // Once read, the ring takes bytes again without loss.
  p.key(key::kEsc);
  EXPECT_EQ(ring_contents(), "");
  p.key(key::kF10);
  p.host("after the overrun\r\n");
  EXPECT_EQ(ring_contents(), "after the overrun\r\n");
  EXPECT_EQ(p.machine().lost_bytes(pc::Machine::kCom2Base), 1234u);
}

}  // namespace
