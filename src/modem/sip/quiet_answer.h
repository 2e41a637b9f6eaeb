#pragma once
// Quiet answer: hears whether the far end of a call has spoken and then been silent for a
// hangover, as a dial string's "@" waits for. Fed the far end's decoded audio at CallAudioRate;
// judged in 10 ms frames by webrtc-audio-processing's voice detection, whose types stay inside
// quiet_answer.cpp.
#include <cstdint>
#include <memory>
#include <span>

namespace quennick {

class QuietAnswer {
 public:
  explicit QuietAnswer(int hangover_ms);
  ~QuietAnswer();
  QuietAnswer(const QuietAnswer&) = delete;
  QuietAnswer& operator=(const QuietAnswer&) = delete;

  // Takes the next samples, in pieces of any length; true from the frame on which the far end,
  // having spoken, has been silent for the hangover. Without a voice detection (it could not be
  // made) it never is.
  bool Hear(std::span<const std::int16_t> samples);

 private:
  struct Detector;
  void Judge(bool voice, int level_dbfs);

  std::unique_ptr<Detector> detector_;
  int hangover_ms_;
  int voice_ms_ = 0;  // the voice heard without a break, up to now
  int quiet_ms_ = 0;  // the silence heard since the last voice or sound
  bool spoken_ = false;
  bool done_ = false;
};

}  // namespace quennick
