#pragma once
// The music notation of the alarm tune: a small subset of the PC's PLAY language, turned into a
// list of timed tones and silences and played on the speaker.
#include <string_view>
#include <vector>

namespace quennick {

// The interpreter's settings, kept from one music text to the next.
struct MusicState {
  int tempo = 120;         // quarter notes per minute, 32 to 255
  int octave = 4;          // 0 to 6; octave 2 holds the A of 440 Hz
  int default_length = 4;  // note value of the notes that follow: 1 whole, 2 half, 4 quarter...
};

// The one interpreter state of the run, at its start values when the program starts.
extern MusicState music_state;

// One tone (frequency_hz above 0) or silence (frequency_hz 0).
struct MusicEvent {
  int frequency_hz;
  int units;           // the notation's own time count
  int duration_ticks;  // units and half of them; one tick is 2048 / 1193180 s
  bool operator==(const MusicEvent&) const = default;
};

// The tune of the intruder ending: two strings joined with nothing between them.
inline constexpr std::string_view AlarmTune =
    "T255 o2 P2 P8 L8 GGG L2 E-"
    "P31 P8 L8 FFF L2 D";

// Reads `text` from left to right, in any case, and returns its events in order, changing
// `state` as its commands say. Blanks and tabs are skipped; so is every character that does not
// begin a command of the subset (T, O, L, P with their numbers; notes A to G with "-", "#" or
// "+"), and a command whose number is missing or out of its range changes nothing.
std::vector<MusicEvent> MusicEvents(std::string_view text, MusicState& state);

// Interprets `text` with music_state and plays its events back to back on the speaker;
// returns when the last of them has been played.
void PlayMusic(std::string_view text);

}  // namespace quennick
