#include "sound/synthesis.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "sound/speaker.h"

namespace quennick {
namespace {

// A tone rises from and falls back to silence over this share of a second (half a
// millisecond), so that its start and end do not click; its sign changes stay where they are.
constexpr int RampDivisor = 2000;

}  // namespace

std::int64_t SampleOfTicks(std::int64_t ticks, int sample_rate) {
  // From the running count of timer clocks, never from a per-event rounded length.
  std::int64_t clocks = ticks * TickClocks;
  return (clocks * sample_rate + TimerClockHz / 2) / TimerClockHz;
}

Synthesiser::Synthesiser(int sample_rate) : rate_(sample_rate) {}

std::int64_t Synthesiser::Append(int frequency_hz, int duration_ticks) {
  if (timeline_end_ < position_) {
    origin_ = position_;
    ticks_ = 0;
  }
  std::int64_t start = origin_ + SampleOfTicks(ticks_, rate_);
  ticks_ += std::max(0, duration_ticks);
  std::int64_t end = origin_ + SampleOfTicks(ticks_, rate_);
  if (end > start) events_.push_back({std::max(0, frequency_hz), start, end});
  timeline_end_ = std::max(timeline_end_, end);
  return end;
}

void Synthesiser::StartBeep() {
  // A beep asked for while one sounds is the same beep: a held key does not pile them up.
  if (beep_end_ > position_) return;
  beep_start_ = position_;
  beep_end_ = position_ + std::int64_t{rate_} * BellDurationMs / 1000;
}

void Synthesiser::QueueTouchTone(const TouchTone& tone) {
  if (!paused_ && tones_end_ <= position_) {
    tones_origin_ = position_;
    tones_ms_ = 0;
  }
  // Boundaries from the running count of milliseconds, like the timeline's from its ticks.
  auto sample_of_ms = [&](std::int64_t ms) { return (ms * rate_ + 500) / 1000; };
  std::int64_t start = tones_origin_ + sample_of_ms(tones_ms_);
  tones_ms_ += std::max(0, tone.duration_ms);
  std::int64_t end = tones_origin_ + sample_of_ms(tones_ms_);
  std::int64_t& queue_end = paused_ ? held_end_ : tones_end_;
  queue_end = std::max(queue_end, end);
  if (end <= start || tone.low_hz <= 0 || tone.high_hz <= 0) return;
  int loudness = std::clamp(tone.loudness, 0, static_cast<int>(std::size(TouchToneAmplitudes)) - 1);
  double radians = 2 * std::numbers::pi / rate_;
  (paused_ ? held_ : tones_)
      .push_back({radians * tone.low_hz, radians * tone.high_hz,
                  static_cast<double>(TouchToneAmplitudes[loudness]), start, end});
}

void Synthesiser::PauseTouchTones() {
  if (paused_) return;
  paused_ = true;
  pause_at_ = position_;
  if (!tones_.empty() && tones_.front().start < position_) pause_at_ = tones_.front().end;
  held_.clear();
  while (!tones_.empty() && tones_.back().start >= pause_at_) {
    held_.push_front(tones_.back());
    tones_.pop_back();
  }
  held_end_ = tones_end_;
  tones_end_ = std::min(tones_end_, pause_at_);
}

void Synthesiser::ResumeTouchTones() {
  if (!paused_) return;
  paused_ = false;
  // The held timeline moves on by as long as it stood still.
  std::int64_t shift = std::max(position_, pause_at_) - pause_at_;
  for (Tone tone : held_) {
    tone.start += shift;
    tone.end += shift;
    tones_.push_back(tone);
  }
  held_.clear();
  tones_end_ = std::max(tones_end_, held_end_ + shift);
  tones_origin_ += shift;
}

void Synthesiser::ClearTouchTones() {
  // The tone sounding now falls to silence over its ramp from the next sample, as it would at
  // its own end; those not yet begun are dropped.
  std::int64_t end = position_;
  if (!tones_.empty() && tones_.front().start < position_) {
    Tone sounding = tones_.front();
    auto ramp = static_cast<std::int64_t>(std::ceil(std::max(1.0, RampSamples())));
    sounding.end = std::min(sounding.end, position_ + ramp);
    tones_.assign(1, sounding);
    end = sounding.end;
  } else {
    tones_.clear();
  }
  tones_end_ = end;
  tones_origin_ = end;
  tones_ms_ = 0;
  paused_ = false;
  held_.clear();
}

void Synthesiser::Clear() {
  events_.clear();
  timeline_end_ = position_;
  beep_end_ = position_;
  ClearTouchTones();
}

int Synthesiser::SampleAt(const Event& event, std::int64_t sample) const {
  if (event.frequency_hz == 0) return 0;
  std::int64_t since = sample - event.start;
  // The sign follows the count of half periods since the tone began: high first, then low.
  std::int64_t half_periods = since * 2 * event.frequency_hz / rate_;
  std::int64_t ramp = std::max(1, rate_ / RampDivisor);
  std::int64_t gain = std::min({since + 1, event.end - sample, ramp});
  int value = static_cast<int>(SquareAmplitude * gain / ramp);
  return half_periods % 2 == 0 ? value : -value;
}

double Synthesiser::RampSamples() const {
  return static_cast<double>(rate_) * TouchToneRampMs / 1000;
}

int Synthesiser::ToneSampleAt(const Tone& tone, std::int64_t sample) const {
  auto since = static_cast<double>(sample - tone.start);
  // A raised cosine over the ramp at each end: 0 at the tone's edges, 1 inside.
  double ramp = std::max(1.0, RampSamples());
  double edge = std::min({since + 0.5, static_cast<double>(tone.end - sample) - 0.5, ramp});
  double gain = edge >= ramp ? 1.0 : 0.5 - 0.5 * std::cos(std::numbers::pi * edge / ramp);
  double value = std::sin(tone.low_step * since) + std::sin(tone.high_step * since);
  return static_cast<int>(std::lround(tone.amplitude * gain * value));
}

std::size_t Synthesiser::Render(std::span<std::int16_t> out) {
  std::size_t count = out.size();
  if (TimelineRunning() && timeline_end_ - position_ < static_cast<std::int64_t>(count)) {
    count = static_cast<std::size_t>(timeline_end_ - position_);
  }
  Event beep{BellFrequencyHz, beep_start_, beep_end_};
  for (std::size_t i = 0; i < count; ++i) {
    std::int64_t sample = position_ + static_cast<std::int64_t>(i);
    while (!events_.empty() && events_.front().end <= sample) events_.pop_front();
    int value = 0;
    if (!events_.empty() && events_.front().start <= sample) {
      value += SampleAt(events_.front(), sample);
    }
    if (sample < beep_end_) value += SampleAt(beep, sample);
    while (!tones_.empty() && tones_.front().end <= sample) tones_.pop_front();
    if (!tones_.empty() && tones_.front().start <= sample) {
      value += ToneSampleAt(tones_.front(), sample);
    }
    value = std::clamp<int>(value, std::numeric_limits<std::int16_t>::min(),
                            std::numeric_limits<std::int16_t>::max());
    out[i] = static_cast<std::int16_t>(value);
  }
  position_ += static_cast<std::int64_t>(count);
  while (!events_.empty() && events_.front().end <= position_) events_.pop_front();
  while (!tones_.empty() && tones_.front().end <= position_) tones_.pop_front();
  return count;
}

}  // namespace quennick
