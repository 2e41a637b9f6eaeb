#pragma once
// The samples that the speaker plays: a timeline of tones and silences placed by the running
// count of ticks, plus the bell's beep mixed over it. Used by every back end that makes samples,
// so that what a test records is what the device plays. Not thread-safe: the owner locks.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>

namespace quennick {

inline constexpr std::int16_t SquareAmplitude = 8000;
// The PC's beep: its timer's 1193180 Hz divided by 1331.
inline constexpr int BellFrequencyHz = 896;
inline constexpr int BellDurationMs = 150;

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
  // Drops the timeline and the beep.
  void Clear();

  // True while appended events remain to be rendered.
  bool TimelineRunning() const { return timeline_end_ > position_; }
  // True while anything remains to be rendered.
  bool Sounding() const { return TimelineRunning() || beep_end_ > position_; }
  // The sample at which the last thing now sounding ends.
  std::int64_t SoundingUntil() const { return std::max({position_, timeline_end_, beep_end_}); }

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
  int SampleAt(const Event& event, std::int64_t sample) const;

  int rate_;
  std::int64_t position_ = 0;
  std::int64_t origin_ = 0;  // first sample of the current timeline
  std::int64_t ticks_ = 0;   // ticks of the current timeline so far
  std::int64_t timeline_end_ = 0;
  std::deque<Event> events_;
  std::int64_t beep_start_ = 0;
  std::int64_t beep_end_ = 0;
};

}  // namespace quennick
