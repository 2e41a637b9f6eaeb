#pragma once
// The samples that the speaker plays: a timeline of tones and silences placed by the running
// count of ticks, plus the bell's beep mixed over it. Used by every back end that makes samples,
// so that what a test records is what the device plays. Not thread-safe: the owner locks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

#include "sound/speaker.h"

namespace quennick {

inline constexpr std::int16_t SquareAmplitude = 8000;
// The PC's beep: its timer's 1193180 Hz divided by 1331.
inline constexpr int BellFrequencyHz = 896;
inline constexpr int BellDurationMs = 150;
// The peak of each of a touch tone's two sines, by loudness: at full loudness the pair peaks at
// 24000, which leaves room for the beep or a tune over it before anything clips.
inline constexpr std::int16_t TouchToneAmplitudes[] = {1500, 3000, 6000, 12000};
// A touch tone rises from silence and falls back to it over this long, so that it does not click.
inline constexpr int TouchToneRampMs = 3;

// The sample, counted from a timeline's start, at which its first `ticks` ticks end: rounded
// to the nearest sample, so that every boundary lies within half a sample of its exact time.
std::int64_t SampleOfTicks(std::int64_t ticks, int sample_rate);

class Synthesiser {
 public:
  // `sample_rate` in samples per second, positive.
  explicit Synthesiser(int sample_rate);

  int SampleRate() const { return rate_; }
  // Samples rendered so far.
  std::int64_t Position() const { return position_; }

  // Appends a tone (frequency_hz above 0) or a silence (0) after the timeline's last event.
  // When that event ended before the next sample to render, the timeline starts anew there.
  // Returns the sample at which the new event ends.
  std::int64_t Append(int frequency_hz, int duration_ticks);
  // Starts the beep at the next sample to render, unless it sounds already.
  void StartBeep();
  // Queues a touch tone after the last one queued, mixed over the timeline and the beep; when
  // the queue has run dry, or was cleared, it starts anew at the next sample to render.
  void QueueTouchTone(const TouchTone& tone);
  // Drops the touch tones not yet begun; the one sounding fades out over TouchToneRampMs from
  // the next sample to render, so that the cut does not click. A tone queued next follows it.
  void ClearTouchTones();
  // Lets the touch tone sounding now play to its end and holds those not yet begun, with the
  // gaps between them, until ResumeTouchTones; tones queued meanwhile wait behind them, and
  // ClearTouchTones drops them all.
  void PauseTouchTones();
  // Plays the held touch tones on from the next sample to render, spaced as they were.
  void ResumeTouchTones();
  bool TouchTonesPaused() const { return paused_; }
  // The touch tones, held ones too, that end after Position(): those not rendered whole yet.
  int TouchTonesLeft() const { return static_cast<int>(tones_.size() + held_.size()); }
  // The sample at which the queued touch tones end; Position() when none remain.
  std::int64_t TouchTonesUntil() const { return std::max(position_, tones_end_); }
  // Drops the timeline, the beep and the touch tones.
  void Clear();

  // True while appended events remain to be rendered.
  bool TimelineRunning() const { return timeline_end_ > position_; }
  // True while anything remains to be rendered.
  bool Sounding() const {
    return TimelineRunning() || beep_end_ > position_ || tones_end_ > position_;
  }
  // The sample at which the last thing now sounding ends.
  std::int64_t SoundingUntil() const {
    return std::max({position_, timeline_end_, beep_end_, tones_end_});
  }

  // Renders the next samples into `out`, signed 16-bit mono. Stops early at the sample where
  // the timeline's last event ends, so that the next event can be appended with no gap before
  // another sample is made; returns the number of samples written.
  std::size_t Render(std::span<std::int16_t> out);

 private:
  struct Event {
    int frequency_hz;
    std::int64_t start;  // first sample
    std::int64_t end;    // one past the last sample
  };
  struct Tone {
    double low_step;  // radians per sample
    double high_step;
    double amplitude;
    std::int64_t start;
    std::int64_t end;
  };
  int SampleAt(const Event& event, std::int64_t sample) const;
  int ToneSampleAt(const Tone& tone, std::int64_t sample) const;
  double RampSamples() const;

  int rate_;
  std::int64_t position_ = 0;
  std::int64_t origin_ = 0;  // first sample of the current timeline
  std::int64_t ticks_ = 0;   // ticks of the current timeline so far
  std::int64_t timeline_end_ = 0;
  std::deque<Event> events_;
  std::int64_t beep_start_ = 0;
  std::int64_t beep_end_ = 0;
  std::deque<Tone> tones_;
  std::int64_t tones_origin_ = 0;  // first sample of the current run of touch tones
  std::int64_t tones_ms_ = 0;      // milliseconds of that run so far
  std::int64_t tones_end_ = 0;
  bool paused_ = false;
  std::int64_t pause_at_ = 0;  // where the held tones' timeline stopped
  std::deque<Tone> held_;
  std::int64_t held_end_ = 0;  // where the held tones end on that timeline
};

}  // namespace quennick
