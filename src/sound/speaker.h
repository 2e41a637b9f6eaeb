#pragma once
// The seam between the program and the audio device: square-wave tones and silences played back
// to back, and the short beep of the console's bell. One back end is wired in at start; with
// none, tones and silences are not heard but take their time all the same.
#include <cstdint>
#include <functional>

namespace quennick {

// One step of a queue of touch tones: two sines of low_hz and high_hz summed, or a silence when
// both are 0, for duration_ms.
struct TouchTone {
  int low_hz;
  int high_hz;
  int duration_ms;
  int loudness;  // 0 quiet to 3 full
};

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

  // Takes the device for a queue of touch tones and holds it until ReleaseTones; false when
  // there is no audio device. `played`, when given, is called on the device's thread whenever
  // TouchTonesToGo has fallen, until ReleaseTones; it must not call the speaker.
  virtual bool HoldTones(std::function<void()> /*played*/) { return false; }
  // Queues `tone` behind those queued and returns at once: they play in the background, in
  // order, mixed with whatever else sounds, until they end or are dropped.
  virtual void QueueTone(const TouchTone&) {}
  // Stops the queued tones at once: the one sounding fades out within a few milliseconds, the
  // rest are dropped. The hold stays.
  virtual void DropTones() {}
  // Lets the tone sounding end and starts none of the rest until ResumeTones, which plays them
  // on spaced as they were, or DropTones, which drops them.
  virtual void PauseTones() {}
  virtual void ResumeTones() {}
  // Lets go of the hold; the tones still queued play on.
  virtual void ReleaseTones() {}
  // The touch tones (not the silences) queued and not yet played. A tone has been played once
  // the device has taken the buffer that holds its last sample and asked for the next one; a
  // dropped tone is no longer to go.
  virtual int TouchTonesToGo() { return 0; }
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

// The touch-tone queue of the wired back end (SpeakerBackEnd): false from HoldTones when there
// is no audio device, as with the silent back end.
bool HoldTones(std::function<void()> played = {});
void QueueTone(const TouchTone& tone);
void DropTones();
void PauseTones();
void ResumeTones();
void ReleaseTones();
int TouchTonesToGo();

}  // namespace quennick
