// Pacing: with MachineOptions::pace a character spends its start, data,
// parity and stop bits on the wire at the programmed rate, both ways,
// measured on the test clock.
#include <gtest/gtest.h>

#include <mutex>
#include <string>

#include "pc/uart.h"
#include "support/driver.h"

namespace {

using namespace support;
using namespace pc::uart;

void program_rate(std::uint16_t divisor, std::uint8_t lcr) {
  pc::outportb(reg(kLcr), kLcrDlab | lcr);
  pc::outportb(reg(kRbrThr), static_cast<std::uint8_t>(divisor));
  pc::outportb(reg(kIer), static_cast<std::uint8_t>(divisor >> 8));
  pc::outportb(reg(kLcr), lcr);
}

TEST(UartPacing, CharacterTimeFollowsRateAndFormat) {
  struct Case {
    std::uint16_t divisor;
    std::uint8_t lcr;
    std::uint64_t char_time_us;
  };
  const Case cases[] = {
      {48, 0x03, 4167},  // 2400 8N1: 10 bits
      {96, 0x1A, 8334},  // 1200 7E1: 10 bits
      {96, 0x07, 9167},  // 1200 8N2: 11 bits
      {12, 0x00, 730},   // 9600 5N1: 7 bits
      {48, 0x02, 3750},  // 2400 7N1: 9 bits, 3.75 ms to the microsecond
  };
  for (const Case& c : cases) {
    DriverRig pc(/*pace=*/true);
    program_rate(c.divisor, c.lcr);
    pc::outportb(reg(kRbrThr), 'x');
    pc.clock().advance_us(c.char_time_us - 1);
    EXPECT_EQ(pc.line().sent(), "") << c.char_time_us;
    pc.clock().advance_us(1);
    ASSERT_EQ(pc.line().sent_log().size(), 1u) << c.char_time_us;
    EXPECT_EQ(pc.line().sent_log()[0].at_us, c.char_time_us);
  }
}

// One port programmed again and again, between characters: each change of
// the format alone, the divisor alone or both takes effect at the next
// character, and going back to a rate used before gives its time again.
TEST(UartPacing, CharacterTimeFollowsEachReprogramming) {
  struct Step {
    std::uint16_t divisor;
    std::uint8_t lcr;
    std::uint64_t char_time_us;
  };
  const Step steps[] = {
      {48, 0x03, 4167},  // 2400 8N1
      {48, 0x07, 4584},  // the format alone: 8N2, 11 bits
      {12, 0x07, 1146},  // the divisor alone: 9600 8N2
      {12, 0x00, 730},   // 9600 5N1
      {48, 0x03, 4167},  // back to the first
  };
  DriverRig pc(/*pace=*/true);
  std::uint64_t start_us = 0;
  for (std::size_t i = 0; i < std::size(steps); ++i) {
    const Step& step = steps[i];
    program_rate(step.divisor, step.lcr);
    start_us = pc.clock().now_us();
    pc::outportb(reg(kRbrThr), 'x');
    pc.clock().advance_us(step.char_time_us - 1);
    EXPECT_EQ(pc.line().sent_log().size(), i) << i;
    pc.clock().advance_us(1);
    ASSERT_EQ(pc.line().sent_log().size(), i + 1) << i;
    EXPECT_EQ(pc.line().sent_log()[i].at_us - start_us, step.char_time_us) << i;
  }
}

TEST(UartPacing, InterruptDrivenSendingGoesBackToBack) {
  DriverRig pc(/*pace=*/true);
  open_port();
  g_driver.to_send = "abc";
  pc::outportb(reg(kIer), kIerReceivedData | kIerThrEmpty);
  pc.machine().wait_until_idle();
  pc.clock().advance_us(20'000);
  std::vector<std::uint64_t> times;
  for (const auto& s : pc.line().sent_log()) times.push_back(s.at_us);
  EXPECT_EQ(pc.line().sent(), "abc");
  EXPECT_EQ(times, (std::vector<std::uint64_t>{4167, 8334, 12501}));
}

TEST(UartPacing, ReceivedBytesEnterOneCharacterTimeApart) {
  DriverRig pc(/*pace=*/true);
  open_port();
  pc.line().inject("xyz");
  pc.machine().wait_until_idle();
  EXPECT_EQ(g_driver.received, "");
  pc.clock().advance_us(20'000);
  EXPECT_EQ(g_driver.received, "xyz");
  EXPECT_EQ(g_driver.received_at_us, (std::vector<std::uint64_t>{4167, 8334, 12501}));
}

TEST(UartPacing, ASlowReaderHoldsTheLineBackWithoutOverrun) {
  DriverRig pc(/*pace=*/true);
  program_rate(48, 0x03);
  pc.line().inject("xyz");
  pc.clock().advance_us(100'000);
  EXPECT_EQ(pc::inportb(reg(kLsr)) & (kLsrDataReady | kLsrOverrun), kLsrDataReady);
  EXPECT_EQ(pc::inportb(reg(kRbrThr)), 'x');
  // y finished arriving long ago and moves up at once; z starts only now.
  EXPECT_EQ(pc::inportb(reg(kRbrThr)), 'y');
  EXPECT_EQ(pc::inportb(reg(kLsr)) & kLsrDataReady, 0);
  pc.clock().advance_us(4167);
  EXPECT_EQ(pc::inportb(reg(kLsr)) & (kLsrDataReady | kLsrOverrun), kLsrDataReady);
  EXPECT_EQ(pc::inportb(reg(kRbrThr)), 'z');
}

// Our side of the wire is no deeper than a real one: about a second of
// characters at the programmed rate; the rest waits at the far end, and
// follows, in order, as the program reads.
TEST(UartPacing, TheBacklogHoldsAboutASecondAtTheProgrammedRate) {
  struct Case {
    std::uint16_t divisor;
    std::size_t held;
  };
  for (const Case& c : {Case{48, 240}, Case{96, 120}, Case{12, 960}}) {
    DriverRig pc(/*pace=*/true);
    program_rate(c.divisor, 0x03);
    std::string sent;
    for (int i = 0; sent.size() < 5000; ++i) sent += std::to_string(i) + ' ';
    pc.line().inject(sent);
    pc.machine().wait_until_idle();
    EXPECT_EQ(pc.machine().uart(kBase)->backlog(), c.held) << c.divisor;
    EXPECT_EQ(pc.line().waiting(), sent.size() - c.held) << c.divisor;
  }
}

TEST(UartPacing, WhatWaitsAtTheFarEndFollowsInOrder) {
  DriverRig pc(/*pace=*/true);
  program_rate(48, 0x03);
  std::string sent;
  for (int i = 0; sent.size() < 1000; ++i) sent += std::to_string(i) + ' ';
  pc.line().inject(sent);
  std::string got;
  while (got.size() < sent.size()) {
    pc.clock().advance_us(4167);
    while (pc::inportb(reg(kLsr)) & kLsrDataReady)
      got.push_back(static_cast<char>(pc::inportb(reg(kRbrThr))));
  }
  EXPECT_EQ(got, sent);
  EXPECT_EQ(pc.line().waiting(), 0u);
}

// The rate lowered while more is held than the new rate allows: the line,
// told there is no room, is still told when there is again.
TEST(UartPacing, ALineHeldBackByALoweredRateResumes) {
  DriverRig pc(/*pace=*/true);
  program_rate(12, 0x03);  // 9600: about 960 held
  const std::string first(500, 'a');
  pc.line().inject(first);
  pc.machine().wait_until_idle();
  program_rate(48, 0x03);  // 2400: about 240, and 500 are held
  const std::string second(100, 'b');
  pc.line().inject(second);
  pc.machine().wait_until_idle();

  std::string got;
  for (int step = 0; step < 2000 && got.size() < first.size() + second.size(); ++step) {
    pc.clock().advance_us(4167);
    while (pc::inportb(reg(kLsr)) & kLsrDataReady)
      got.push_back(static_cast<char>(pc::inportb(reg(kRbrThr))));
  }
  EXPECT_EQ(got, first + second);
  EXPECT_EQ(pc.line().waiting(), 0u);
}

TEST(UartPacing, AFixedRatePacesBothWaysWhateverTheDivisorAndIsWhatTheLineHears) {
  struct Case {
    std::uint16_t divisor;
    std::uint8_t lcr;
    std::uint32_t fixed_bps;
    std::uint64_t char_time_us;
    // The second received character: on its time on the wire, or where a
    // character takes less than the receiver's wake interval, when the
    // receiver next looks.
    std::uint64_t second_at_us;
  };
  const Case cases[] = {
      {48, 0x03, 38400, 261, 2261},  // 2400 programmed, 8N1 at 38400: 10 bits
      {96, 0x03, 9600, 1042, 3042},  // 1200 programmed
      {96, 0x03, 4800, 2084, 4168},  // slower than the interval: the second on its time
      {48, 0x1A, 14400, 695, 2695},  // 7E1 at 14400: 10 bits
      {48, 0x07, 115200, 96, 2096},  // 8N2: 11 bits
  };
  for (const Case& c : cases) {
    g_driver.received.clear();
    g_driver.received_at_us.clear();
    DriverRig pc(pc::MachineOptions{.pace = true, .pace_bps = c.fixed_bps});
    open_port();
    program_rate(c.divisor, c.lcr);
    EXPECT_EQ(pc.line().settings().baud, c.fixed_bps);
    pc::outportb(reg(kRbrThr), 'x');
    pc.line().inject("ab");
    pc.machine().wait_until_idle();
    pc.clock().advance_us(c.char_time_us - 1);
    EXPECT_EQ(pc.line().sent(), "") << c.fixed_bps;
    EXPECT_EQ(g_driver.received, "") << c.fixed_bps;
    pc.clock().advance_us(1);
    EXPECT_EQ(pc.line().sent(), "x") << c.fixed_bps;
    pc.clock().advance_us(c.second_at_us - c.char_time_us);
    EXPECT_EQ(g_driver.received_at_us, (std::vector<std::uint64_t>{c.char_time_us, c.second_at_us}))
        << c.fixed_bps;
  }
}

// The times the receiver looked at the wire, from when each of the first
// count characters reached the driver; each no earlier than its time on the
// wire (back to back from 0, char_us apiece) and less than a wake interval
// after it.
std::vector<std::uint64_t> looks_at_the_wire(std::size_t count, std::uint64_t char_us) {
  std::vector<std::uint64_t> looks;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t on_wire_us = (i + 1) * char_us;
    const std::uint64_t at_us = g_driver.received_at_us[i];
    EXPECT_GE(at_us, on_wire_us) << i;
    EXPECT_LT(at_us, on_wire_us + pc::Uart::kReceiveWakeIntervalUs) << i;
    if (looks.empty() || looks.back() != at_us) looks.push_back(at_us);
  }
  return looks;
}

// Faster than a character per wake interval, one look of the receiver takes
// in every character whose time on the wire has come, one per RBR read with
// the handler between them, so the machine wakes once an interval instead
// of once a character; none comes early, none later than the interval, and
// the wire keeps its rate, since each character's time follows the last
// one's on the wire, not the look that took it in.
TEST(UartPacing, AtAFastRateTheReceiverTakesInAWakeIntervalOfCharactersAtATime) {
  DriverRig pc(pc::MachineOptions{.pace = true, .pace_bps = 115200});
  open_port();  // 8N1: 87 us a character
  constexpr std::uint64_t kCharUs = 87;
  const std::string sent = "the quick brown fox jumps over the lazy dog";
  pc.line().inject(sent);
  pc.machine().wait_until_idle();
  pc.clock().advance_us(10'000);
  ASSERT_EQ(g_driver.received, sent);
  const std::vector<std::uint64_t> looks = looks_at_the_wire(sent.size(), kCharUs);
  // The first on its own time, then one look an interval until the last.
  EXPECT_EQ(looks, (std::vector<std::uint64_t>{87, 2087, 4087}));
}

// A line that hands bytes over more often than the wake interval (16
// characters every 1.389 ms at 115200 bps) wakes the machine only for its own
// reads: each read is a look at the wire, and the receiver's timer waits its
// interval from the last look, so it goes off only after the last read.
TEST(UartPacing, ReadsMoreOftenThanTheWakeIntervalAreTheOnlyLooks) {
  DriverRig pc(pc::MachineOptions{.pace = true, .pace_bps = 115200});
  open_port();  // 8N1: 87 us a character
  constexpr std::uint64_t kCharUs = 87;
  constexpr std::uint64_t kChunkUs = 1389;
  constexpr int kChunks = 8;
  std::vector<std::uint64_t> reads;
  std::string sent;
  for (int chunk = 0; chunk < kChunks; ++chunk) {
    const std::string bytes = std::string(16, static_cast<char>('a' + chunk));
    reads.push_back(pc.clock().now_us());
    pc.line().inject(bytes);
    pc.machine().wait_until_idle();
    sent += bytes;
    pc.clock().advance_us(kChunkUs);
  }
  pc.clock().advance_us(10'000);
  ASSERT_EQ(g_driver.received, sent);
  const std::vector<std::uint64_t> looks = looks_at_the_wire(sent.size(), kCharUs);
  // The first character on its own time, then the reads after the first,
  // then the timer once, an interval after the last read.
  std::vector<std::uint64_t> expected = {kCharUs};
  expected.insert(expected.end(), reads.begin() + 1, reads.end());
  expected.push_back(reads.back() + pc::Uart::kReceiveWakeIntervalUs);
  EXPECT_EQ(looks, expected);
}

TEST(UartPacing, AFixedRateStillWaitsForADivisor) {
  DriverRig pc(pc::MachineOptions{.pace = true, .pace_bps = 38400});
  pc::outportb(reg(kRbrThr), 'x');
  pc.clock().advance_us(1'000'000);
  EXPECT_EQ(pc.line().sent(), "");
  EXPECT_EQ(pc.line().settings().baud, 0u);
  program_rate(48, 0x03);
  pc.clock().advance_us(261);
  EXPECT_EQ(pc.line().sent(), "x");
}

}  // namespace
