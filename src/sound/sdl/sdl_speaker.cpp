#include "sound/sdl/sdl_speaker.h"

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "sound/sdl/held_standard_error.h"
#include "sound/silent_speaker.h"
#include "sound/synthesis.h"

namespace quennick {
namespace {

constexpr int WantedSampleRate = 48000;
constexpr Uint16 BufferSamples = 1024;  // about 21 ms
// An open device keeps SDL's audio thread running; it is let go after this long with nothing
// to play.
constexpr std::chrono::milliseconds IdleLinger{500};
// When an event ends inside a buffer, the buffer's callback waits this long for the caller to
// append the next one, so that consecutive events follow without a gap.
constexpr std::chrono::milliseconds ContinuationWait{15};

class SdlSpeaker final : public SpeakerBackEnd {
 public:
  ~SdlSpeaker() override { Silence(); }

  void Play(int frequency_hz, int duration_ticks) override {
    std::unique_lock device_lock(device_mutex_);
    if (!TakeDevice()) {
      device_lock.unlock();
      silent_.Play(frequency_hz, duration_ticks);
      return;
    }
    std::unique_lock lock(mutex_);
    device_lock.unlock();
    std::int64_t end = synth_->Append(frequency_hz, duration_ticks);
    more_.notify_all();
    // The device's own progress: the samples that its callback has handed over.
    played_.wait(lock, [&] { return device_ == 0 || synth_->Position() >= end; });
    last_sound_ = Clock::now();
  }

  void Beep() override {
    std::unique_lock device_lock(device_mutex_);
    if (!TakeDevice()) return;
    std::unique_lock lock(mutex_);
    synth_->StartBeep();
    more_.notify_all();
    last_sound_ = Clock::now();
  }

  bool HoldTones(std::function<void()> played) override {
    std::unique_lock device_lock(device_mutex_);
    if (!TakeDevice()) return false;
    std::unique_lock lock(mutex_);
    held_ = true;
    played_tone_ = std::move(played);
    return true;
  }

  void QueueTone(const TouchTone& tone) override {
    std::unique_lock device_lock(device_mutex_);
    if (!TakeDevice()) return;
    std::unique_lock lock(mutex_);
    int before = synth_->TouchTonesLeft();
    synth_->QueueTouchTone(tone);
    to_go_ += synth_->TouchTonesLeft() - before;
    more_.notify_all();
  }

  // The tone fading out counts as dropped, not as one to go.
  void DropTones() override {
    std::unique_lock lock(mutex_);
    if (device_ == 0) return;
    synth_->ClearTouchTones();
    to_go_ = 0;
    last_sound_ = Clock::now();
  }

  int TouchTonesToGo() override {
    std::unique_lock lock(mutex_);
    return to_go_;
  }

  void PauseTones() override {
    std::unique_lock lock(mutex_);
    if (device_ == 0) return;
    synth_->PauseTouchTones();
  }

  void ResumeTones() override {
    std::unique_lock lock(mutex_);
    if (device_ == 0) return;
    synth_->ResumeTouchTones();
    last_sound_ = Clock::now();
    more_.notify_all();
  }

  // The device stays while the queued tones play: Idle() counts them as sound.
  void ReleaseTones() override {
    std::unique_lock lock(mutex_);
    held_ = false;
    played_tone_ = nullptr;
    last_sound_ = Clock::now();
  }

  void Silence() override {
    {
      std::unique_lock lock(mutex_);
      stopping_ = true;
      keeper_wake_.notify_all();
    }
    if (keeper_.joinable()) keeper_.join();
    std::unique_lock device_lock(device_mutex_);
    LetDeviceGo();
    // SDL keeps per-thread data that a thread of ours would otherwise leak when it ends.
    SDL_TLSCleanup();
    std::unique_lock lock(mutex_);
    stopping_ = false;
  }

 private:
  using Clock = std::chrono::steady_clock;

  // Opens the device unless it is open; false when there is none. Holds device_mutex_.
  bool TakeDevice() {
    if (device_ != 0) return true;
    if (failed_) return false;
    if (keeper_.joinable()) keeper_.join();  // it let the last device go and has ended
    HeldStandardError quiet;
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      failed_ = true;
      return false;
    }
    SDL_AudioSpec want{};
    want.freq = WantedSampleRate;
    want.format = AUDIO_S16SYS;
    want.channels = 1;
    want.samples = BufferSamples;
    want.callback = &SdlSpeaker::Callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    SDL_AudioDeviceID device =
        SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device == 0) {
      QuitAudio();
      failed_ = true;
      return false;
    }
    {
      std::unique_lock lock(mutex_);
      synth_.emplace(have.freq);
      device_ = device;
      started_ = false;
      last_sound_ = Clock::now();
    }
    // Started at once, since SDL plays silence of its own while a device is paused; the first
    // buffer then waits in Fill for the first thing queued.
    SDL_PauseAudioDevice(device, 0);
    keeper_ = std::thread([this] { Keep(); });
    return true;
  }

  // Closes the device if it is open. Holds device_mutex_ but not mutex_, which the callback
  // takes while the close waits for it.
  void LetDeviceGo() {
    SDL_AudioDeviceID device;
    {
      std::unique_lock lock(mutex_);
      device = device_;
      device_ = 0;
      to_go_ = 0;
      more_.notify_all();
      played_.notify_all();
    }
    if (device == 0) return;
    HeldStandardError quiet;
    SDL_CloseAudioDevice(device);
    QuitAudio();
  }

  // Without a window nothing else of SDL is in use: all of it goes, or what the audio subsystem
  // left behind would stay allocated.
  static void QuitAudio() {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    if (SDL_WasInit(SDL_INIT_EVERYTHING) == 0) SDL_Quit();
  }

  bool Idle() const {
    return !held_ && !synth_->Sounding() && !synth_->TouchTonesPaused() &&
           Clock::now() - last_sound_ >= IdleLinger;
  }

  // Lets the device go once it has been idle for IdleLinger; ends then, or on Silence.
  void Keep() {
    KeepUntilIdle();
    SDL_TLSCleanup();
  }
  void KeepUntilIdle() {
    for (;;) {
      {
        std::unique_lock lock(mutex_);
        keeper_wake_.wait_for(lock, IdleLinger, [&] { return stopping_; });
        if (stopping_ || device_ == 0) return;
        if (!Idle()) continue;
      }
      std::unique_lock device_lock(device_mutex_);
      {
        std::unique_lock lock(mutex_);
        if (stopping_) return;
        if (!Idle()) continue;
      }
      LetDeviceGo();
      return;
    }
  }

  static void Callback(void* userdata, Uint8* stream, int length) {
    static_cast<SdlSpeaker*>(userdata)->Fill(reinterpret_cast<std::int16_t*>(stream),
                                             static_cast<std::size_t>(length) / 2);
  }

  void Fill(std::int16_t* out, std::size_t count) {
    std::unique_lock lock(mutex_);
    // The device asks for this buffer once it has taken the last: the tones that ended in that
    // one have been played (the disk driver has written them to its file by now).
    int left = synth_->TouchTonesLeft();
    std::function<void()> played;
    if (left < to_go_) played = played_tone_;
    to_go_ = std::min(to_go_, left);
    // The device's first buffer holds the first sample of what is queued, not silence rendered
    // before it came: a tune then begins on its first sample however late the caller runs.
    if (!started_) {
      more_.wait(lock, [&] { return device_ == 0 || synth_->Sounding(); });
      started_ = true;
    }
    std::size_t done = 0;
    while (done < count) {
      bool running = synth_->TimelineRunning();
      done += synth_->Render({out + done, count - done});
      played_.notify_all();
      if (done < count && running && !synth_->TimelineRunning()) {
        more_.wait_for(lock, ContinuationWait,
                       [&] { return device_ == 0 || synth_->TimelineRunning(); });
      }
    }
    lock.unlock();
    if (played) played();
  }

  std::mutex device_mutex_;  // the opening and closing of the device
  std::mutex mutex_;         // everything below; the callback takes it
  std::condition_variable played_;
  std::condition_variable more_;
  std::condition_variable keeper_wake_;
  SDL_AudioDeviceID device_ = 0;
  bool failed_ = false;
  bool started_ = false;  // the device's first buffer has been asked for
  bool stopping_ = false;
  bool held_ = false;  // a touch-tone queue keeps the device however long it is idle
  std::optional<Synthesiser> synth_;
  // The touch tones queued and not yet played: TouchTonesLeft as the device's last request for
  // a buffer found it, plus those queued since.
  int to_go_ = 0;
  std::function<void()> played_tone_;  // the hold's, called as to_go_ falls
  Clock::time_point last_sound_{};
  std::thread keeper_;
  SilentSpeaker silent_;
};

}  // namespace

std::unique_ptr<SpeakerBackEnd> OpenSdlSpeaker() {
  return std::make_unique<SdlSpeaker>();
}

}  // namespace quennick
