// The +++ escape: guard times before, between and after, and exactly three.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "peripherals/modem/escape_detector.h"

namespace peripherals::modem {
namespace {

constexpr std::uint64_t kGuardUs = 1'000'000;  // S12=50
constexpr std::uint64_t kMs = 1000;

struct Byte {
  std::uint64_t at_ms;
  char byte;
};

// Feeds the bytes after going online at 0 ms, firing the detector's timer
// when it comes due before the next byte, as the machine does. Returns the
// time the escape was recognised, or -1.
std::int64_t run(const std::vector<Byte>& bytes, std::uint64_t guard_us = kGuardUs,
                 std::uint8_t escape_char = '+') {
  EscapeDetector detector;
  detector.reset(0);
  // The pending timer's deadline; kNoTimer when none is set.
  constexpr std::uint64_t kNoTimer = ~std::uint64_t{0};
  std::uint64_t timer = kNoTimer;
  auto fire = [&]() -> std::int64_t {
    const std::uint64_t at = timer;
    timer = kNoTimer;
    return detector.expired(at, guard_us) ? static_cast<std::int64_t>(at / kMs) : -1;
  };
  for (const auto& b : bytes) {
    std::uint64_t now_us = b.at_ms * kMs;
    if (timer != kNoTimer && timer <= now_us) {
      if (std::int64_t at = fire(); at >= 0) return at;
    }
    if (auto due =
            detector.feed(now_us, static_cast<std::uint8_t>(b.byte), escape_char, guard_us)) {
      timer = *due;
    }
  }
  return timer != kNoTimer ? fire() : -1;
}

TEST(ModemEscapeDetector, RecognisesOnlyAGuardedSequenceOfThree) {
  struct Case {
    const char* name;
    std::vector<Byte> bytes;
    std::int64_t escaped_at_ms;
  };
  const std::vector<Case> cases = {
      {"the hang-up's +++, 40 ms apart", {{2000, '+'}, {2040, '+'}, {2080, '+'}}, 3080},
      {"right after going online counts as silence", {{1000, '+'}, {1001, '+'}, {1002, '+'}}, 2002},
      {"no silence before", {{0, 'x'}, {500, '+'}, {540, '+'}, {580, '+'}}, -1},
      {"silence just short", {{0, 'x'}, {999, '+'}, {1039, '+'}, {1079, '+'}}, -1},
      {"too slow between", {{2000, '+'}, {2040, '+'}, {3040, '+'}}, -1},
      {"a slow + starts again", {{2000, '+'}, {3100, '+'}, {3140, '+'}, {3180, '+'}}, 4180},
      {"only two", {{2000, '+'}, {2040, '+'}}, -1},
      {"four", {{2000, '+'}, {2040, '+'}, {2080, '+'}, {2120, '+'}}, -1},
      {"a byte in between", {{2000, '+'}, {2040, 'a'}, {2080, '+'}, {2120, '+'}}, -1},
      {"a byte too soon after", {{2000, '+'}, {2040, '+'}, {2080, '+'}, {3000, 'a'}}, -1},
      {"a byte after the guard time is too late to spoil it",
       {{2000, '+'}, {2040, '+'}, {2080, '+'}, {3080, 'a'}},
       3080},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(c.bytes), c.escaped_at_ms) << c.name;
  }
}

TEST(ModemEscapeDetector, FollowsS2AndS12) {
  std::vector<Byte> plus = {{2000, '+'}, {2040, '+'}, {2080, '+'}};
  EXPECT_EQ(run(plus, kGuardUs, 128), -1);  // S2 above 127: no escape
  EXPECT_EQ(run({{2000, '-'}, {2040, '-'}, {2080, '-'}}, kGuardUs, '-'), 3080);
  EXPECT_EQ(run(plus, kGuardUs, '-'), -1);
  // S12=5: 100 ms guard, so 40 ms apart is close enough but 150 ms is not.
  EXPECT_EQ(run({{200, '+'}, {240, '+'}, {280, '+'}}, 100 * kMs), 380);
  EXPECT_EQ(run({{200, '+'}, {350, '+'}, {500, '+'}}, 100 * kMs), -1);
  // S12=0: no guard time, three in a row are enough, at once.
  EXPECT_EQ(run({{0, 'x'}, {5, '+'}, {5, '+'}, {5, '+'}}, 0), 5);
  EXPECT_EQ(run({{5, '+'}, {5, '+'}, {5, 'x'}, {5, '+'}}, 0), -1);
}

}  // namespace
}  // namespace peripherals::modem
