#pragma once
// The speaker where there is no audio device: nothing is heard, but every event takes its time,
// counted on a steady clock from where the previous one ended.
#include <chrono>
#include <cstdint>
#include <mutex>

#include "sound/speaker.h"

namespace quennick {

class SilentSpeaker : public SpeakerBackEnd {
 public:
  void Play(int frequency_hz, int duration_ticks) override;

 private:
  using Clock = std::chrono::steady_clock;
  std::mutex mutex_;
  Clock::time_point origin_{};
  std::int64_t ticks_ = 0;
  Clock::time_point end_{};
};

}  // namespace quennick
