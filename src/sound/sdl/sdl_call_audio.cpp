#include "sound/sdl/sdl_call_audio.h"

#include <SDL.h>

#include "sound/sdl/held_standard_error.h"

namespace quennick {
namespace {

// 64 ms: the devices' threads wake a few times less often than once per packet, for a delay
// that a telephone call bears.
constexpr Uint16 DeviceSamples = 512;
// More than this much waiting to be played means the device has fallen behind the far end's
// clock: the newest voice is dropped rather than heard ever later.
constexpr Uint32 MostQueuedBytes = CallAudioRate / 5 * sizeof(std::int16_t);

SDL_AudioDeviceID OpenDevice(bool capture) {
  SDL_AudioSpec want{};
  want.freq = CallAudioRate;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = DeviceSamples;
  // No callback: SDL's queue, converted to and from the device's own rate.
  SDL_AudioSpec have{};
  return SDL_OpenAudioDevice(nullptr, capture ? 1 : 0, &want, &have, 0);
}

class SdlCallAudio final : public CallAudio {
 public:
  SdlCallAudio(SDL_AudioDeviceID playback, SDL_AudioDeviceID capture)
      : playback_(playback), capture_(capture) {
    SDL_PauseAudioDevice(playback_, 0);
    if (capture_ != 0) SDL_PauseAudioDevice(capture_, 0);
  }

  ~SdlCallAudio() override {
    if (capture_ != 0) SDL_CloseAudioDevice(capture_);
    SDL_CloseAudioDevice(playback_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
    SDL_TLSCleanup();
  }

  void Play(std::span<const std::int16_t> samples) override {
    if (SDL_GetQueuedAudioSize(playback_) > MostQueuedBytes) return;
    SDL_QueueAudio(playback_, samples.data(), static_cast<Uint32>(samples.size_bytes()));
  }

  std::size_t Capture(std::span<std::int16_t> out) override {
    if (capture_ == 0) return 0;
    Uint32 bytes = SDL_DequeueAudio(capture_, out.data(), static_cast<Uint32>(out.size_bytes()));
    return bytes / sizeof(std::int16_t);
  }

 private:
  SDL_AudioDeviceID playback_;
  SDL_AudioDeviceID capture_;
};

class SdlCallAudioBackEnd final : public CallAudioBackEnd {
 public:
  std::unique_ptr<CallAudio> Open() override {
    HeldStandardError quiet;  // audio libraries report a missing sound card there
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return nullptr;
    SDL_AudioDeviceID playback = OpenDevice(false);
    if (playback == 0) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
      return nullptr;
    }
    return std::make_unique<SdlCallAudio>(playback, OpenDevice(true));
  }
};

}  // namespace

std::unique_ptr<CallAudioBackEnd> OpenSdlCallAudio() {
  return std::make_unique<SdlCallAudioBackEnd>();
}

}  // namespace quennick
