#pragma once
// The seam between the program and the audio device: square-wave tones and silences played back
// to back, and the short beep of the console's bell. One back end is wired in at start; with
// none, tones and silences are not heard but take their time all the same.
#include <cstdint>

namespace quennick {

// Time on the speaker is counted in ticks of the PC timer: 2048 periods of its 1193180 Hz clock,
// about 1.716 ms.
inline constexpr std::int64_t TimerClockHz = 1193180;
inline constexpr std::int64_t TickClocks = 2048;

class SpeakerBackEnd {
 public:
  virtual ~SpeakerBackEnd() = default;
  // Sounds a square wave of `frequency_hz` for `duration_ticks`, or silence for frequency_hz 0,
  // starting where the previous event ended; returns once it has been played.
  virtual void Play(int frequency_hz, int duration_ticks) = 0;
  // Starts the bell's beep over whatever plays and returns at once.
  virtual void Beep() {}
  // Stops every sound at once and lets the device go; a later sound takes it again.
  virtual void Silence() {}
};

// Wires in the back end used from now on (not owned; nullptr for the silent one).
void UseSpeaker(SpeakerBackEnd* back_end);

// A square-wave tone of `frequency_hz` (positive) for `duration_ticks`; returns when played.
void PlayTone(int frequency_hz, int duration_ticks);
// Silence for `duration_ticks`; returns when it has passed.
void PlayPause(int duration_ticks);
// The bell: a short beep that does not hold the caller.
void Beep();
// Part of every ending: nothing sounds any more and the device is free.
void SilenceSpeaker();

}  // namespace quennick
