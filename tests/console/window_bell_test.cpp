#include <gtest/gtest.h>

#include "console/sdl/bell.h"

namespace quennick {
namespace {

// The beep at the rates audio devices commonly run at: its length, its loudness, and its pitch
// counted from the sign changes of the square wave.
TEST(WindowBell, IsAShortSquareWaveAtThePcBeepPitch) {
  for (int rate : {22050, 44100, 48000}) {
    SCOPED_TRACE(rate);
    std::vector<std::int16_t> samples = BellSamples(rate);
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(rate * kBellDurationMs / 1000));
    ASSERT_EQ(samples.front(), kBellAmplitude);
    int changes = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
      ASSERT_TRUE(samples[i] == kBellAmplitude || samples[i] == -kBellAmplitude) << i;
      if (i > 0 && samples[i] != samples[i - 1]) ++changes;
    }
    // Two sign changes per period.
    double seconds = static_cast<double>(samples.size()) / rate;
    double hz = changes / 2.0 / seconds;
    EXPECT_NEAR(hz, kBellFrequencyHz, 5.0);
  }
}

}  // namespace
}  // namespace quennick
