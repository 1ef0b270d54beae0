// Which frame variant carries a destination: an address beyond one byte never travels in a
// ZEB frame, whose address fields would keep only its low byte.

#include <gtest/gtest.h>

#include "protocol/ZEBProtocol.h"

namespace {

TEST(FrameVariant, AddressesBeyondOneByteAlwaysTravelInZebw) {
  constexpr auto ZEB = TFrameVariant::fvZEB;
  constexpr auto ZEBW = TFrameVariant::fvZEBW;
  struct Case {
    TFrameVariant wanted;
    uint32_t destination;
    TFrameVariant expected;
  };
  for (const Case& c : {Case{ZEB, 1, ZEB}, Case{ZEB, 250, ZEB}, Case{ZEB, 255, ZEB}, Case{ZEB, 256, ZEBW},
                        Case{ZEB, 1000, ZEBW}, Case{ZEB, 0xFFFFFFFFu, ZEBW}, Case{ZEBW, 7, ZEBW},
                        Case{ZEBW, 70000, ZEBW}}) {
    EXPECT_EQ(FrameVariantFor(c.wanted, c.destination), c.expected) << c.destination;
  }
}

}  // namespace
