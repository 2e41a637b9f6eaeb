#pragma once
// The recording speaker: the device's own synthesis rendered into memory at once, without
// waiting, so that tests read back every sample that a device would have played.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "sound/speaker.h"
#include "sound/synthesis.h"

namespace quennick::testing {

class RecordingSpeaker : public SpeakerBackEnd {
 public:
  explicit RecordingSpeaker(int sample_rate = 48000) : synth_(sample_rate) {}

  void Play(int frequency_hz, int duration_ticks) override;
  // The beep is rendered whole at once.
  void Beep() override;
  void Silence() override { ++silenced; }
  // Touch tones are rendered at once too: none is ever left to play.
  bool HoldTones(std::function<void()> played) override;
  void QueueTone(const TouchTone& tone) override;
  void DropTones() override { ++tone_drops; }
  void ReleaseTones() override { --tone_holds; }

  int SampleRate() const { return synth_.SampleRate(); }
  const std::vector<std::int16_t>& Samples() const { return samples_; }
  // The events in the order played: frequency (0 for silence) and ticks.
  struct Played {
    int frequency_hz;
    int duration_ticks;
  };
  const std::vector<Played>& Events() const { return events_; }

  // Writes the samples as a WAV file: 16-bit signed mono PCM.
  void WriteWav(const std::filesystem::path& path) const;

  int beeps = 0;
  int silenced = 0;
  int tone_holds = 0;  // HoldTones without its ReleaseTones yet
  int tone_drops = 0;

 private:
  // Renders everything that sounds, to its last sample.
  void RenderAll();

  Synthesiser synth_;
  std::vector<std::int16_t> samples_;
  std::vector<Played> events_;
};

}  // namespace quennick::testing
