#include "console/sdl/bell.h"

namespace quennick {

std::vector<std::int16_t> BellSamples(int sample_rate) {
  auto count = static_cast<std::size_t>(std::int64_t{sample_rate} * kBellDurationMs / 1000);
  std::vector<std::int16_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    // The number of half periods since the start decides the sign: high first, then low.
    std::int64_t half_periods = static_cast<std::int64_t>(i) * 2 * kBellFrequencyHz / sample_rate;
    samples[i] =
        half_periods % 2 == 0 ? kBellAmplitude : static_cast<std::int16_t>(-kBellAmplitude);
  }
  return samples;
}

}  // namespace quennick
