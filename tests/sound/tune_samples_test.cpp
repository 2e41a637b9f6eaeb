// The alarm tune as the speaker plays it, read back sample by sample from the same synthesis
// that the audio device's back end uses.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

#include "sound/music.h"
#include "sound/speaker.h"
#include "sound/synthesis.h"
#include "support/recording_speaker.h"

namespace quennick {
namespace {

using testing::RecordingSpeaker;

// Frequency and ticks of the tune's 20 events.
struct Expected {
  int frequency_hz;
  int ticks;
};
const Expected TuneEvents[] = {
    {0, 282}, {0, 70}, {392, 61}, {0, 7}, {392, 61}, {0, 7}, {392, 61}, {0, 7}, {311, 246}, {0, 34},
    {0, 18},  {0, 70}, {349, 61}, {0, 7}, {349, 61}, {0, 7}, {349, 61}, {0, 7}, {294, 246}, {0, 34},
};

double ExactSample(long ticks, int rate) {
  return static_cast<double>(ticks) * 2048.0 / 1193180.0 * rate;
}

// A run of samples that are not 0: one tone as it was heard.
struct SoundRun {
  std::size_t begin;
  std::size_t end;  // one past the last
};

std::vector<SoundRun> SoundingRuns(const std::vector<std::int16_t>& samples) {
  std::vector<SoundRun> runs;
  for (std::size_t i = 0; i < samples.size(); ++i) {
    if (samples[i] == 0) continue;
    if (runs.empty() || runs.back().end != i) runs.push_back({i, i});
    runs.back().end = i + 1;
  }
  return runs;
}

// The pitch from the square wave's rising edges: whole periods between the first and the last.
double PitchOf(std::span<const std::int16_t> tone, int rate) {
  std::vector<std::size_t> rising;
  for (std::size_t i = 1; i < tone.size(); ++i) {
    if (tone[i - 1] < 0 && tone[i] > 0) rising.push_back(i);
  }
  if (rising.size() < 2) return 0;
  return static_cast<double>(rising.size() - 1) * rate /
         static_cast<double>(rising.back() - rising.front());
}

class TuneSamples : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override { UseSpeaker(&speaker); }
  void TearDown() override {
    UseSpeaker(nullptr);
    if (HasFailure()) {
      if (const char* artifacts = std::getenv("QUENNICK_ARTIFACTS")) {
        std::filesystem::create_directories(artifacts);
        speaker.WriteWav(std::filesystem::path(artifacts) /
                         ("alarm_tune_" + std::to_string(GetParam()) + ".wav"));
      }
    }
  }
  RecordingSpeaker speaker{GetParam()};
};

TEST_P(TuneSamples, EachEventEndsWithinOneSampleOfItsTickAndTonesHaveTheirPitch) {
  const int rate = GetParam();
  PlayMusic(AlarmTune);
  const std::vector<std::int16_t>& samples = speaker.Samples();

  ASSERT_EQ(speaker.Events().size(), std::size(TuneEvents));
  long total_ticks = 0;
  for (const Expected& e : TuneEvents) total_ticks += e.ticks;
  ASSERT_EQ(total_ticks, 1408);
  EXPECT_LE(std::abs(static_cast<double>(samples.size()) - ExactSample(1408, rate)), 1.0);

  // Every tone is one unbroken run of sound, and every silence is silent: no gap, no stray.
  std::vector<SoundRun> runs = SoundingRuns(samples);
  ASSERT_EQ(runs.size(), 8u);
  std::size_t run = 0;
  long ticks = 0;
  for (std::size_t i = 0; i < std::size(TuneEvents); ++i) {
    const Expected& e = TuneEvents[i];
    SCOPED_TRACE("event " + std::to_string(i + 1));
    EXPECT_EQ(speaker.Events()[i].frequency_hz, e.frequency_hz);
    EXPECT_EQ(speaker.Events()[i].duration_ticks, e.ticks);
    double begin = ExactSample(ticks, rate);
    ticks += e.ticks;
    double end = ExactSample(ticks, rate);
    if (e.frequency_hz == 0) continue;
    const SoundRun& tone = runs[run++];
    EXPECT_LE(std::abs(static_cast<double>(tone.begin) - begin), 1.0);
    EXPECT_LE(std::abs(static_cast<double>(tone.end) - end), 1.0);
    std::span<const std::int16_t> heard(samples.data() + tone.begin, tone.end - tone.begin);
    EXPECT_NEAR(PitchOf(heard, rate), e.frequency_hz, 1.0);
    // No click: each tone rises from silence and falls back to it.
    EXPECT_LE(std::abs(heard.front()), SquareAmplitude / 10);
    EXPECT_LE(std::abs(heard.back()), SquareAmplitude / 10);
    for (std::int16_t s : heard) ASSERT_LE(std::abs(s), SquareAmplitude);
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, TuneSamples, ::testing::Values(22050, 44100, 48000));

// The device's callback renders a buffer at a time and stops where the last event ends, so that
// the next can be appended: the samples are the same as when the tune is rendered at once.
TEST(Synthesiser, RenderedInBuffersWithEachEventAppendedAtTheStopIsTheSameAsAtOnce) {
  MusicState state;
  std::vector<MusicEvent> events = MusicEvents(AlarmTune, state);
  auto render_all = [&](std::size_t buffer) {
    Synthesiser synth(44100);
    std::vector<std::int16_t> out;
    std::vector<std::int16_t> block(buffer);
    std::size_t next = 0;
    synth.Append(events[next].frequency_hz, events[next].duration_ticks);
    ++next;
    while (synth.TimelineRunning()) {
      std::size_t filled = 0;
      while (filled < buffer) {
        filled += synth.Render(std::span(block).subspan(filled));
        if (!synth.TimelineRunning()) {
          if (next == events.size()) break;
          synth.Append(events[next].frequency_hz, events[next].duration_ticks);
          ++next;
        }
      }
      out.insert(out.end(), block.begin(), block.begin() + static_cast<long>(filled));
    }
    return out;
  };
  std::vector<std::int16_t> at_once = render_all(1 << 20);
  EXPECT_EQ(render_all(1024), at_once);
  EXPECT_EQ(render_all(7), at_once);
}

TEST(Synthesiser, TonesBackToBackHaveNoGapAndANewTimelineStartsAfterSilence) {
  Synthesiser synth(48000);
  std::vector<std::int16_t> out(20000);
  synth.Append(440, 10);
  EXPECT_EQ(synth.Append(660, 10), SampleOfTicks(20, 48000));
  std::size_t made = synth.Render(out);
  ASSERT_EQ(made, static_cast<std::size_t>(SampleOfTicks(20, 48000)));
  for (std::size_t i = 0; i < made; ++i) ASSERT_NE(out[i], 0) << i;
  // Rendering on with nothing appended is silence; an event appended later starts there.
  ASSERT_EQ(synth.Render(std::span(out).first(100)), 100u);
  for (std::size_t i = 0; i < 100; ++i) ASSERT_EQ(out[i], 0);
  EXPECT_EQ(synth.Append(440, 1), static_cast<std::int64_t>(made) + 100 + SampleOfTicks(1, 48000));
}

TEST(Synthesiser, TheBeepIsTheBellsSquareWaveMixedOverTheTimeline) {
  testing::RecordingSpeaker speaker(44100);
  speaker.Beep();
  const std::vector<std::int16_t>& beep = speaker.Samples();
  ASSERT_EQ(beep.size(), 44100u * BellDurationMs / 1000);
  EXPECT_NEAR(PitchOf(beep, 44100), BellFrequencyHz, 1.0);
  for (std::int16_t s : beep) ASSERT_NE(s, 0);

  // Over a tone the two add up; a second beep while one sounds is the same beep.
  Synthesiser synth(44100);
  synth.Append(440, 100);
  synth.StartBeep();
  std::vector<std::int16_t> mixed(100);
  synth.Render(mixed);
  synth.StartBeep();
  std::vector<std::int16_t> more(100);
  synth.Render(more);
  Synthesiser tone(44100);
  tone.Append(440, 100);
  std::vector<std::int16_t> alone(200);
  tone.Render(alone);
  for (std::size_t i = 0; i < 100; ++i) {
    ASSERT_EQ(mixed[i], alone[i] + beep[i]) << i;
    ASSERT_EQ(more[i], alone[100 + i] + beep[100 + i]) << i;
  }
}

TEST(RecordingSpeaker, WritesAWavFileThatHoldsItsSamples) {
  testing::RecordingSpeaker speaker(8000);
  speaker.Play(1000, 10);
  std::filesystem::path path = std::filesystem::temp_directory_path() / "quennick_tone.wav";
  speaker.WriteWav(path);
  std::ifstream in(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
  std::filesystem::remove(path);
  ASSERT_EQ(bytes.size(), 44 + speaker.Samples().size() * 2);
  EXPECT_EQ(std::string(bytes.data(), 4), "RIFF");
  EXPECT_EQ(std::string(bytes.data() + 8, 8), "WAVEfmt ");
  EXPECT_EQ(std::string(bytes.data() + 36, 4), "data");
  auto sample = [&](std::size_t i) {
    auto low = static_cast<unsigned char>(bytes[44 + 2 * i]);
    auto high = static_cast<unsigned char>(bytes[45 + 2 * i]);
    return static_cast<std::int16_t>(low | high << 8);
  };
  for (std::size_t i = 0; i < speaker.Samples().size(); ++i) {
    ASSERT_EQ(sample(i), speaker.Samples()[i]);
  }
}

}  // namespace
}  // namespace quennick
