/*
 * Turns each sound request into samples at once: the request goes to the synthesiser, then
 * RenderAll drains it into `samples_` before the call returns. Successive sounds therefore follow
 * one another in memory without gaps for real time passing. WriteWav saves what has gathered so
 * far.
 */
#include "support/recording_speaker.h"

#include <algorithm>
#include <fstream>
#include <span>

namespace quennick::testing {

void RecordingSpeaker::RenderAll() {
  std::int16_t block[4096];
  while (synth_.Position() < synth_.SoundingUntil()) {
    auto left = static_cast<std::size_t>(synth_.SoundingUntil() - synth_.Position());
    // The last block is cut to what is left, so that no silence is added after the sound. With
    // 10,000 samples left, full renders take 4096, 4096 and 1808.
    std::size_t count =
        synth_.Render(std::span<std::int16_t>(block).first(std::min(left, std::size(block))));
    samples_.insert(samples_.end(), block, block + count);
  }
}

void RecordingSpeaker::Play(int frequency_hz, int duration_ticks) {
  events_.push_back({frequency_hz, duration_ticks});
  synth_.Append(frequency_hz, duration_ticks);
  RenderAll();
}

void RecordingSpeaker::Beep() {
  ++beeps;
  synth_.StartBeep();
  RenderAll();
}

bool RecordingSpeaker::HoldTones(std::function<void()>) {
  ++tone_holds;
  return true;
}

void RecordingSpeaker::QueueTone(const TouchTone& tone) {
  synth_.QueueTouchTone(tone);
  RenderAll();
}

namespace {

// Writes the low byte first, as WAV requires, whatever the machine's byte order: 48000 in four
// bytes is 80 BB 00 00.
void Put(std::ofstream& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.put(static_cast<char>((value >> (8 * i)) & 0xFF));
}

}  // namespace

void RecordingSpeaker::WriteWav(const std::filesystem::path& path) const {
  std::ofstream out(path, std::ios::binary);
  auto data_bytes = static_cast<std::uint32_t>(samples_.size() * 2);
  auto rate = static_cast<std::uint32_t>(SampleRate());
  out.write("RIFF", 4);
  // The RIFF size leaves out its own eight-byte header: 4 for "WAVE", 24 for the format chunk and
  // 8 for the data chunk's header make 36.
  Put(out, 36 + data_bytes, 4);
  out.write("WAVEfmt ", 8);
  Put(out, 16, 4);  // size of the format block
  Put(out, 1, 2);   // PCM
  Put(out, 1, 2);   // mono
  Put(out, rate, 4);
  Put(out, rate * 2, 4);  // bytes per second
  Put(out, 2, 2);         // bytes per sample frame
  Put(out, 16, 2);        // bits per sample
  out.write("data", 4);
  Put(out, data_bytes, 4);
  for (std::int16_t sample : samples_) Put(out, static_cast<std::uint16_t>(sample), 2);
}

}  // namespace quennick::testing
