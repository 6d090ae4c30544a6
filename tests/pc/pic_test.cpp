// The 8259: mask register, priorities, in-service and end of interrupt, and
// level requests that come back after EOI while the line stays high.
#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/pic.h"

namespace {

using pc::Pic;

Pic bios_pic() { return Pic(pc::Machine::kPicInitialMask, pc::Machine::kPicVectorBase); }

// All lines unmasked, IRQ 4 taken into service and then IRQ 3 nested over it.
Pic three_over_four() {
  Pic pic = bios_pic();
  pic.write(Pic::kMaskOffset, 0x00);
  pic.set_line(4, true);
  pic.acknowledge();
  pic.set_line(3, true);
  pic.acknowledge();
  return pic;
}

TEST(Pic, MaskRegisterReadsBackAndHoldsLinesBack) {
  Pic pic = bios_pic();
  EXPECT_EQ(pic.read(Pic::kMaskOffset), 0xB8);
  pic.set_line(4, true);
  EXPECT_EQ(pic.pending(), std::nullopt);
  pic.write(Pic::kMaskOffset, 0xA8);
  EXPECT_EQ(pic.read(Pic::kMaskOffset), 0xA8);
  ASSERT_EQ(pic.pending(), 4);
  EXPECT_EQ(pic.acknowledge(), 0x0C);
}

TEST(Pic, LowerNumberWinsAndInServiceBlocksEqualAndLowerPriority) {
  Pic pic = bios_pic();
  pic.write(Pic::kMaskOffset, 0x00);
  pic.set_line(4, true);
  pic.set_line(3, true);
  EXPECT_EQ(pic.acknowledge(), 0x0B);
  EXPECT_EQ(pic.pending(), std::nullopt);  // 3 in service: 3 and 4 wait
  pic.set_line(1, true);
  EXPECT_EQ(pic.pending(), 1);  // a higher priority still gets through
  pic.set_line(0, true);
  EXPECT_EQ(pic.pending(), 0);  // the timer's line is the highest of all
}

TEST(Pic, NonSpecificEoiEndsTheHighestInService) {
  Pic pic = three_over_four();
  EXPECT_EQ(pic.in_service(), 0x18);
  pic.write(Pic::kCommandOffset, Pic::kNonSpecificEoi);
  EXPECT_EQ(pic.in_service(), 0x10);
  pic.write(Pic::kCommandOffset, Pic::kSpecificEoi | 4);
  EXPECT_EQ(pic.in_service(), 0x00);
}

TEST(Pic, SpecificEoiEndsTheLineItNamesAndNoOther) {
  Pic pic = three_over_four();
  pic.write(Pic::kCommandOffset, Pic::kSpecificEoi | 4);
  EXPECT_EQ(pic.in_service(), 0x08) << "the lower line ended, 3 still in service";
  pic.write(Pic::kCommandOffset, Pic::kSpecificEoi | 3);
  EXPECT_EQ(pic.in_service(), 0x00);
}

TEST(Pic, LineStillHighAfterEoiRequestsAgain) {
  Pic pic = bios_pic();
  pic.write(Pic::kMaskOffset, 0x00);
  pic.set_line(3, true);
  pic.acknowledge();
  pic.write(Pic::kCommandOffset, Pic::kNonSpecificEoi);
  ASSERT_EQ(pic.pending(), 3);
  pic.acknowledge();
  pic.set_line(3, false);
  pic.write(Pic::kCommandOffset, Pic::kNonSpecificEoi);
  EXPECT_EQ(pic.pending(), std::nullopt);
}

}  // namespace
