#pragma once
// The window's bell: a short square-wave beep, made sample by sample.
#include <cstdint>
#include <vector>

namespace quennick {

constexpr int kBellFrequencyHz = 896;  // the PC's beep: its timer's 1193182 Hz divided by 1331
constexpr int kBellDurationMs = 150;
constexpr std::int16_t kBellAmplitude = 6000;

// The beep as signed 16-bit mono samples at `sample_rate` samples per second (positive).
std::vector<std::int16_t> BellSamples(int sample_rate);

}  // namespace quennick
