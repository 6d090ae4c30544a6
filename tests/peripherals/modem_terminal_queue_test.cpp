// The modem's queue towards the terminal: it hands the port no more than its
// room, keeps the order, drops what would go past kMax, and lets go of what
// the port took even while it never runs empty.
#include <gtest/gtest.h>

#include <string>

#include "peripherals/modem/terminal_queue.h"

namespace peripherals::modem {
namespace {

// A port that takes `room` bytes at each delivery and keeps them.
struct SlowPort : pc::LinePort {
  std::size_t room = 0;
  std::string got;
  void receive(const std::uint8_t* data, std::size_t size) override {
    got.append(reinterpret_cast<const char*>(data), size);
    room -= size;
  }
  std::size_t receive_room() const override { return room; }
  void set_modem_status(const pc::ModemStatus&) override {}
};

TEST(TerminalQueue, HandsOverNoMoreThanTheRoomInOrderAndDropsPastItsLimit) {
  TerminalQueue queue;
  SlowPort port;
  queue.append(std::string(TerminalQueue::kMax - 1, 'a'));
  queue.append("bc");  // one byte finds no room
  EXPECT_EQ(queue.size(), TerminalQueue::kMax);
  EXPECT_TRUE(queue.busy());
  port.room = 10;
  EXPECT_FALSE(queue.deliver(port));
  EXPECT_EQ(port.got, std::string(10, 'a'));
  port.room = TerminalQueue::kMax;
  EXPECT_TRUE(queue.deliver(port));
  EXPECT_EQ(port.got, std::string(TerminalQueue::kMax - 1, 'a') + "b");
  EXPECT_TRUE(queue.empty());
}

// A terminal that reads a little less than the modem says, for a long time:
// the queue never empties, yet what it keeps stays under twice its limit.
TEST(TerminalQueue, MemoryStaysBoundedWhileItNeverRunsEmpty) {
  TerminalQueue queue;
  SlowPort port;
  std::string sent;
  std::size_t most_stored = 0;
  for (int round = 0; round < 6000; ++round) {
    const std::string line = "line " + std::to_string(round) + "\r\n";
    if (!queue.busy()) {
      queue.append(line);
      sent += line;
    }
    port.room = 6;
    EXPECT_FALSE(queue.deliver(port)) << round;
    most_stored = std::max(most_stored, queue.stored());
  }
  EXPECT_LT(most_stored, 2 * TerminalQueue::kMax);
  EXPECT_LT(most_stored, sent.size() / 4) << "what was taken is let go";
  port.room = TerminalQueue::kMax;
  EXPECT_TRUE(queue.deliver(port));
  EXPECT_EQ(port.got, sent);
}

}  // namespace
}  // namespace peripherals::modem
