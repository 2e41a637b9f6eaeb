// A hang-up's cut of the touch-tone queue, sample by sample: the tone sounding fades out at
// once without a click, the rest never sound, and a tone queued after the cut plays at once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "sound/synthesis.h"

namespace quennick {
namespace {

constexpr int Rate = 48000;
constexpr int RampSamples = Rate * TouchToneRampMs / 1000;
const TouchTone Digit1{697, 1209, 95, 3};
const TouchTone Gap{0, 0, 95, 0};

std::vector<std::int16_t> Render(Synthesiser& synth, std::size_t count) {
  std::vector<std::int16_t> out(count);
  EXPECT_EQ(synth.Render(out), count);
  return out;
}

// The largest step between neighbouring samples: a click is a step far above a sine's own.
int LargestStep(const std::vector<std::int16_t>& a, const std::vector<std::int16_t>& b) {
  std::vector<std::int16_t> all(a);
  all.insert(all.end(), b.begin(), b.end());
  int most = 0;
  for (std::size_t i = 1; i < all.size(); ++i) most = std::max(most, std::abs(all[i] - all[i - 1]));
  return most;
}

TEST(TouchToneCut, TheSoundingToneFadesOutAtOnceAndTheRestNeverSound) {
  struct CutCase {
    const char* name;
    std::size_t cut_at;  // samples rendered before the cut
  };
  // Inside a tone, in its rise, and in the gap after it.
  for (CutCase c :
       {CutCase{"mid-tone", 2000}, CutCase{"in the rise", 40}, CutCase{"in a gap", 4800}}) {
    SCOPED_TRACE(c.name);
    Synthesiser synth(Rate);
    for (int i = 0; i < 3; ++i) {
      synth.QueueTouchTone(Digit1);
      synth.QueueTouchTone(Gap);
    }
    std::vector<std::int16_t> before = Render(synth, c.cut_at);
    synth.ClearTouchTones();
    std::vector<std::int16_t> after = Render(synth, Rate);
    for (std::size_t i = RampSamples; i < after.size(); ++i) {
      ASSERT_EQ(after[i], 0) << "sample " << i << " after the cut";
    }
    EXPECT_FALSE(synth.Sounding());
    // At full loudness the sines' own steps stay under about 2600; a hard cut would be a step
    // of up to 24000.
    EXPECT_LT(LargestStep(before, after), 3000);
  }
}

TEST(TouchToneCut, ATonePutInTheQueueAfterTheCutPlaysAtOnce) {
  Synthesiser synth(Rate);
  synth.QueueTouchTone({0, 0, 10000, 0});  // a long pause, as a run of commas makes
  synth.QueueTouchTone(Digit1);
  Render(synth, 100);
  synth.ClearTouchTones();
  synth.QueueTouchTone(Digit1);
  std::vector<std::int16_t> after = Render(synth, Rate * 95 / 1000);
  int loudest = 0;
  for (std::int16_t s : after) loudest = std::max(loudest, std::abs(static_cast<int>(s)));
  EXPECT_GT(loudest, 16000);
}

// The sample ranges that sound, each at least a sample of silence from the next.
std::vector<std::pair<std::size_t, std::size_t>> SoundingRuns(const std::vector<std::int16_t>& s) {
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == 0) continue;
    // A sine pair crosses zero now and then inside a tone: gaps under 1 ms join.
    if (runs.empty() || i - runs.back().second > Rate / 1000) runs.push_back({i, i});
    runs.back().second = i + 1;
  }
  return runs;
}

TEST(TouchTonePause, TheSoundingTonePlaysToItsEndAndTheRestWaitsThenKeepsItsSpacing) {
  struct PauseCase {
    const char* name;
    std::size_t pause_at;  // samples rendered before the pause
  };
  const std::size_t tone = Rate * 95 / 1000, held = Rate / 2;
  for (PauseCase c : {PauseCase{"mid-tone", 2000}, PauseCase{"in a gap", 6000}}) {
    SCOPED_TRACE(c.name);
    Synthesiser synth(Rate);
    for (int i = 0; i < 3; ++i) {
      synth.QueueTouchTone(Digit1);
      synth.QueueTouchTone(Gap);
    }
    std::vector<std::int16_t> all = Render(synth, c.pause_at);
    synth.PauseTouchTones();
    std::vector<std::int16_t> paused = Render(synth, held);
    all.insert(all.end(), paused.begin(), paused.end());
    synth.ResumeTouchTones();
    std::vector<std::int16_t> after = Render(synth, 6 * tone);
    all.insert(all.end(), after.begin(), after.end());
    EXPECT_FALSE(synth.Sounding());
    auto runs = SoundingRuns(all);
    ASSERT_EQ(runs.size(), 3u);
    // The first tone whole, the next only after the pause, and the gap between the last two
    // as it was queued.
    EXPECT_NEAR(static_cast<double>(runs[0].second - runs[0].first), tone, Rate / 1000);
    EXPECT_GE(runs[1].first, c.pause_at + held);
    EXPECT_NEAR(static_cast<double>(runs[2].first - runs[1].second), tone, Rate / 1000);
    EXPECT_NEAR(static_cast<double>(runs[1].second - runs[1].first), tone, Rate / 1000);
  }
}

TEST(TouchTonePause, ACutWhilePausedDropsTheHeldTonesToo) {
  Synthesiser synth(Rate);
  synth.QueueTouchTone(Digit1);
  synth.QueueTouchTone(Gap);
  synth.QueueTouchTone(Digit1);
  Render(synth, 100);
  synth.PauseTouchTones();
  synth.ClearTouchTones();
  synth.ResumeTouchTones();
  std::vector<std::int16_t> after = Render(synth, Rate);
  for (std::size_t i = RampSamples; i < after.size(); ++i) ASSERT_EQ(after[i], 0) << i;
  EXPECT_FALSE(synth.TouchTonesPaused());
}

}  // namespace
}  // namespace quennick
