// Quiet answer as the far end's audio brings it: a vowel-like voice, silence and noise, fed in
// pieces that do not fall on its 10 ms frames.
#include "modem/sip/quiet_answer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <string_view>
#include <vector>

namespace quennick {
namespace {

constexpr int Rate = 8000;

enum class Sound { Voice, Silence, Noise };

struct Part {
  Sound sound;
  int ms;
};

// A voice at -20 dBFS: a glottal tone of 125 Hz with its harmonics to 3.8 kHz; white noise at
// -30 dBFS (RMS); digital silence.
std::vector<std::int16_t> Render(const std::vector<Part>& parts) {
  std::vector<std::int16_t> samples;
  std::mt19937 random(27);
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  for (const Part& part : parts) {
    for (int i = 0; i < part.ms * Rate / 1000; ++i) {
      double t = static_cast<double>(samples.size()) / Rate;
      double value = 0;
      if (part.sound == Sound::Voice) {
        for (int k = 1; k * 125 < 3800; ++k)
          value += std::sin(2 * std::numbers::pi * 125 * k * t) / k;
        value *= 0.8 * std::pow(10, -20.0 / 20);
      } else if (part.sound == Sound::Noise) {
        value = uniform(random) * std::sqrt(3.0) * std::pow(10, -30.0 / 20);
      }
      samples.push_back(static_cast<std::int16_t>(std::lround(value * 32767)));
    }
  }
  return samples;
}

// The millisecond of audio at which the wait ends, or -1 when it never does.
int HeardAtMs(const std::vector<Part>& parts, int hangover_ms) {
  std::vector<std::int16_t> samples = Render(parts);
  QuietAnswer quiet(hangover_ms);
  constexpr std::size_t Piece = 77;
  for (std::size_t at = 0; at < samples.size(); at += Piece) {
    std::size_t count = std::min(Piece, samples.size() - at);
    if (quiet.Hear({samples.data() + at, count}))
      return static_cast<int>((at + count) * 1000 / Rate);
  }
  return -1;
}

TEST(QuietAnswer, EndsAfterSpeechAndTheHangoverOfSilenceOnly) {
  struct Case {
    std::string_view name;
    std::vector<Part> parts;
    int hangover_ms;
    int earliest_ms;  // -1: never
    int latest_ms;
  };
  using enum Sound;
  // clang-format off
  const Case cases[] = {
      {"a greeting, then silence", {{Silence, 500}, {Voice, 1000}, {Silence, 3000}}, 800, 2300, 2500},
      {"a shorter hangover", {{Voice, 1000}, {Silence, 3000}}, 500, 1500, 1700},
      {"a pause shorter than the hangover is no end",
       {{Voice, 1000}, {Silence, 600}, {Voice, 1000}, {Silence, 3000}}, 800, 3400, 3600},
      {"silence alone is no answer", {{Silence, 5000}}, 800, -1, -1},
      {"noise alone is no answer", {{Noise, 20000}}, 800, -1, -1},
      {"noise after the greeting is not quiet", {{Voice, 1000}, {Noise, 10000}}, 800, -1, -1},
      {"a click is no speech", {{Voice, 100}, {Silence, 3000}}, 800, -1, -1},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int heard = HeardAtMs(c.parts, c.hangover_ms);
    if (c.earliest_ms < 0) {
      EXPECT_EQ(heard, -1);
    } else {
      EXPECT_GE(heard, c.earliest_ms);
      EXPECT_LE(heard, c.latest_ms);
    }
  }
}

}  // namespace
}  // namespace quennick
