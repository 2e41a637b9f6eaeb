// The time a byte takes on the wire, the one formula that the port's pacing and the serial
// back end's drain both use.
#include "modem/line_settings.h"

#include <gtest/gtest.h>

#include "modem/line_row.h"

namespace quennick {
namespace {

TEST(LineSettings, AByteTakesItsStartDataParityAndStopBitsAtTheSpeed) {
  struct Case {
    LineSettings line;
    long byte_us;
    long hundred_bytes_us;
  };
  const Case cases[] = {
      {Line(2400, Parity::None, 8, StopBits::One), 4166, 416666},          // 10 bits
      {Line(300, Parity::Even, 7, StopBits::Two), 36666, 3666666},         // 11 bits
      {Line(110, Parity::None, 5, StopBits::OneAndHalf), 68181, 6818181},  // 7.5 bits
      {Line(19200, Parity::Mark, 6, StopBits::OneAndHalf), 494, 49479},    // 9.5 bits
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ByteTime(c.line).count(), c.byte_us) << c.line.speed << " bit/s";
    EXPECT_EQ(WireTime(c.line, 100).count(), c.hundred_bytes_us)
        << c.line.speed << " bit/s, 100 bytes";
  }
}

TEST(LineSettings, TheSpeedsAreTheOnesAPortSpecificationMayName) {
  for (unsigned speed : {75u, 300u, 2400u, 19200u}) EXPECT_TRUE(IsLineSpeed(speed)) << speed;
  for (unsigned speed : {0u, 200u, 38400u}) EXPECT_FALSE(IsLineSpeed(speed)) << speed;
}

}  // namespace
}  // namespace quennick
