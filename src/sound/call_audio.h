#pragma once
// The seam between a telephone call and the sound card: the far end's voice played, the
// user's captured, both as signed 16-bit mono samples at 8000 per second. One back end is wired
// in at start (SDL's, sdl/sdl_call_audio.h); with none, no call can have audio.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace quennick {

inline constexpr int CallAudioRate = 8000;

// The devices held for one call. Play and Capture may be called from any one thread.
class CallAudio {
 public:
  // Lets both devices go.
  virtual ~CallAudio() = default;
  // Plays `samples` after those already given; drops them when the device lags far behind,
  // so that the voice stays current.
  virtual void Play(std::span<const std::int16_t> samples) = 0;
  // Takes the samples captured since the last call into `out`, as many as fit; returns how
  // many. Without a microphone none ever come.
  virtual std::size_t Capture(std::span<std::int16_t> out) = 0;
};

class CallAudioBackEnd {
 public:
  virtual ~CallAudioBackEnd() = default;
  // Takes the playback device, and the capture device where there is one; nullptr when there
  // is no playback device.
  virtual std::unique_ptr<CallAudio> Open() = 0;
};

// Wires in the back end used from now on (not owned; nullptr for none).
void UseCallAudio(CallAudioBackEnd* back_end);
// The back end in use: with none wired, every Open gives nullptr.
CallAudioBackEnd& CallAudioDevices();

}  // namespace quennick
