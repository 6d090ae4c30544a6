// The entry of the test binaries that run the program or the DOS library
// under it: every test starts with their globals as the process loaded them,
// as the real program starts once per power-on, so the tests pass alone,
// together and in any order (--gtest_shuffle).
#include <gtest/gtest.h>

#include "support/program_globals.h"

namespace {

class FreshProgram : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override { support::restore_program_globals(); }
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new FreshProgram);
  return RUN_ALL_TESTS();
}
