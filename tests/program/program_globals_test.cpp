// The test support that starts every test with the program's globals as
// loaded: what a test changes, in any module, is put back.
#include <gtest/gtest.h>

#include <cstring>

#include "menu/dialing.h"
#include "menu/pulldown.h"
#include "serial/modem.h"
#include "support/program_globals.h"

namespace {

TEST(ProgramGlobals, ComeBackAsLoaded) {
  const auto port = program::our_port;
  const auto speed = program::our_speed;
  const auto stats = program::stats_in_progress;
  program::our_port = static_cast<std::int16_t>(port + 3);
  program::our_speed = 9600;
  program::stats_in_progress = static_cast<std::uint8_t>(!stats);
  std::strcpy(program::dial_string, "5551234");

  support::restore_program_globals();
  EXPECT_EQ(program::our_port, port);
  EXPECT_EQ(program::our_speed, speed);
  EXPECT_EQ(program::stats_in_progress, stats);
  EXPECT_STREQ(program::dial_string, "");
}

}  // namespace
