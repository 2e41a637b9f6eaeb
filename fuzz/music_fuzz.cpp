// The music notation on any text: it never crashes, keeps every setting in its range, and makes
// only events that a speaker can play, whose samples end exactly where their ticks do.
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "sound/music.h"
#include "sound/synthesis.h"

namespace {

using namespace quennick;

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckState(const MusicState& state) {
  Check(state.tempo >= 32 && state.tempo <= 255);
  Check(state.octave >= 0 && state.octave <= 6);
  Check(state.default_length >= 1 && state.default_length <= 64);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  MusicState state;
  std::vector<MusicEvent> events = MusicEvents(text, state);
  CheckState(state);
  for (const MusicEvent& event : events) {
    // From the lowest note (B of the octave below 0) to the highest (C above octave 6).
    Check(event.frequency_hz == 0 || (event.frequency_hz >= 62 && event.frequency_hz <= 8372));
    Check(event.units >= 1 && event.units <= 96000 / (32 * 1));
    Check(event.duration_ticks == event.units + event.units / 2);
  }
  // A short text's events render without a fault.
  if (events.size() <= 16) {
    Synthesiser synth(8000);
    std::int64_t ticks = 0;
    for (const MusicEvent& event : events) {
      synth.Append(event.frequency_hz, event.duration_ticks);
      ticks += event.duration_ticks;
    }
    std::vector<std::int16_t> out(4096);
    while (synth.TimelineRunning()) synth.Render(out);
    Check(synth.Position() == SampleOfTicks(ticks, 8000));
  }
  return 0;
}
