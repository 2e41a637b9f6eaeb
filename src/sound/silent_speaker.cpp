#include "sound/silent_speaker.h"

#include <algorithm>
#include <thread>

namespace quennick {
namespace {

// A call that comes this soon after the previous event's end continues its timeline, so that
// the times of a tune add up exactly; a later one starts a new timeline.
constexpr std::chrono::milliseconds ContinuationSlack{10};

}  // namespace

void SilentSpeaker::Play(int, int duration_ticks) {
  std::unique_lock lock(mutex_);
  Clock::time_point now = Clock::now();
  if (now > end_ + ContinuationSlack) {
    origin_ = now;
    ticks_ = 0;
  }
  ticks_ += std::max(0, duration_ticks);
  end_ = origin_ + std::chrono::nanoseconds(ticks_ * TickClocks * 1'000'000'000 / TimerClockHz);
  Clock::time_point until = end_;
  lock.unlock();
  std::this_thread::sleep_until(until);
}

}  // namespace quennick
