#include "modem/sip/quiet_answer.h"

#include <webrtc/modules/audio_processing/include/audio_processing.h>
#include <webrtc/modules/interface/module_common_types.h>

#include <algorithm>

#include "sound/call_audio.h"

namespace quennick {
namespace {

constexpr int FrameMs = 10;
constexpr std::size_t FrameSamples = CallAudioRate * FrameMs / 1000;
// Speech is voice without a break for this long: the detector's own hold-over alone makes
// 70 ms of voice from one noisy frame, and stationary noise gives such runs now and then.
constexpr int SpeechMs = 250;
// Silence is no voice and little sound: noise above this level, which the detector may judge
// to be no voice, is not the quiet after a greeting.
constexpr int QuietLevelDbfs = -40;

}  // namespace

struct QuietAnswer::Detector {
  std::unique_ptr<webrtc::AudioProcessing> processing;
  webrtc::AudioFrame frame;
  std::size_t filled = 0;  // samples of the frame taken so far
};

QuietAnswer::QuietAnswer(int hangover_ms)
    : detector_(std::make_unique<Detector>()), hangover_ms_(hangover_ms) {
  Detector& d = *detector_;
  d.processing.reset(webrtc::AudioProcessing::Create());
  if (!d.processing) return;
  webrtc::VoiceDetection* voice = d.processing->voice_detection();
  // The least likely to take sound for voice: line noise must not pass for a greeting, and
  // a greeting's speech is voice at every setting.
  if (voice->Enable(true) != webrtc::AudioProcessing::kNoError ||
      voice->set_likelihood(webrtc::VoiceDetection::kVeryLowLikelihood) !=
          webrtc::AudioProcessing::kNoError ||
      voice->set_frame_size_ms(FrameMs) != webrtc::AudioProcessing::kNoError ||
      d.processing->level_estimator()->Enable(true) != webrtc::AudioProcessing::kNoError)
    d.processing.reset();
}

QuietAnswer::~QuietAnswer() = default;

bool QuietAnswer::Hear(std::span<const std::int16_t> samples) {
  Detector& d = *detector_;
  while (!samples.empty() && d.processing && !done_) {
    std::size_t taken = std::min(samples.size(), FrameSamples - d.filled);
    std::copy_n(samples.begin(), taken, d.frame.data_ + d.filled);
    samples = samples.subspan(taken);
    d.filled += taken;
    if (d.filled < FrameSamples) break;
    d.filled = 0;
    d.frame.samples_per_channel_ = FrameSamples;
    d.frame.sample_rate_hz_ = CallAudioRate;
    d.frame.num_channels_ = 1;
    d.frame.energy_ = static_cast<std::uint32_t>(-1);  // not muted: the level is measured
    if (d.processing->ProcessStream(&d.frame) != webrtc::AudioProcessing::kNoError) continue;
    // The level comes as a positive number of decibels below full scale.
    Judge(d.processing->voice_detection()->stream_has_voice(),
          -d.processing->level_estimator()->RMS());
  }
  return done_;
}

void QuietAnswer::Judge(bool voice, int level_dbfs) {
  if (voice) {
    voice_ms_ += FrameMs;
    quiet_ms_ = 0;
    if (voice_ms_ >= SpeechMs) spoken_ = true;
    return;
  }
  voice_ms_ = 0;
  quiet_ms_ = level_dbfs <= QuietLevelDbfs ? quiet_ms_ + FrameMs : 0;
  done_ = spoken_ && quiet_ms_ >= hangover_ms_;
}

}  // namespace quennick
