/*
 * Forwards each free speaker function to the back end wired in at that moment, or to a silent one
 * that only takes up time.
 */
#include "sound/speaker.h"

#include <atomic>
#include <utility>

#include "sound/silent_speaker.h"

namespace quennick {
namespace {

SilentSpeaker silent_speaker;
// Not owned: wire in another or nullptr before destroying the back end, once no call is still
// inside it.
std::atomic<SpeakerBackEnd*> speaker{nullptr};

SpeakerBackEnd& Speaker() {
  // Acquire pairs with the release in UseSpeaker, so a thread that sees the pointer also sees the
  // back end fully built.
  SpeakerBackEnd* back_end = speaker.load(std::memory_order_acquire);
  return back_end != nullptr ? *back_end : silent_speaker;
}

}  // namespace

void UseSpeaker(SpeakerBackEnd* back_end) {
  speaker.store(back_end, std::memory_order_release);
}

void PlayTone(int frequency_hz, int duration_ticks) {
  Speaker().Play(frequency_hz, duration_ticks);
}

void PlayPause(int duration_ticks) {
  Speaker().Play(0, duration_ticks);
}

void Beep() {
  Speaker().Beep();
}

void SilenceSpeaker() {
  Speaker().Silence();
}

bool HoldTones(std::function<void()> played) {
  return Speaker().HoldTones(std::move(played));
}

void QueueTone(const TouchTone& tone) {
  Speaker().QueueTone(tone);
}

void DropTones() {
  Speaker().DropTones();
}

void PauseTones() {
  Speaker().PauseTones();
}

void ResumeTones() {
  Speaker().ResumeTones();
}

void ReleaseTones() {
  Speaker().ReleaseTones();
}

int TouchTonesToGo() {
  return Speaker().TouchTonesToGo();
}

}  // namespace quennick
