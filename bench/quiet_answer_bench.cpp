// The voice detection of a wait for quiet answer, on one second of a call's audio as it comes:
// 50 packets of 20 ms of noise. The time per second of audio is its share of a core.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "modem/sip/quiet_answer.h"

namespace {

void HearOneSecondOfCall(benchmark::State& state) {
  std::mt19937 random(27);
  std::uniform_int_distribution<int> noise(-1000, 1000);
  std::vector<std::int16_t> second(8000);
  for (std::int16_t& sample : second) sample = static_cast<std::int16_t>(noise(random));
  quennick::QuietAnswer quiet(800);
  for (auto _ : state) {
    for (std::size_t at = 0; at < second.size(); at += 160)
      benchmark::DoNotOptimize(quiet.Hear({second.data() + at, 160}));
  }
}
BENCHMARK(HearOneSecondOfCall)->Unit(benchmark::kMicrosecond);

}  // namespace
