// The rig as a test fixture, for tests that run a plain function as the
// program and look at what it recorded (support::g_record, emptied here).
#pragma once
#include <gtest/gtest.h>

#include "support/record.h"
#include "support/rig.h"

namespace support {

class RigTest : public ::testing::Test {
 protected:
  // Nothing runs on the CPU yet, so nothing writes the record meanwhile.
  RigTest() { g_record.clear(); }

  Rig rig;
};

}  // namespace support
