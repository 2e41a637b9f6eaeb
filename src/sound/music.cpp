#include "sound/music.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "sound/speaker.h"

namespace quennick {

MusicState music_state;

namespace {

// The twelve notes of octave 6, from C, in Hz; every lower octave halves them.
constexpr std::array<int, 12> TopOctaveHz = {4186, 4435, 4699, 4978, 5274, 5588,
                                             5920, 6272, 6645, 7040, 7459, 7902};
// Semitones above C of the letters A to G.
constexpr std::array<int, 7> LetterSemitone = {9, 11, 0, 2, 4, 5, 7};

constexpr int TopOctave = 6;
// Any number above this is out of every range; reading stops growing it there.
constexpr int NumberCeiling = 100000;

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}
bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The frequency of a semitone counted from C of octave 0; a flat C or a sharp B may reach one
// octave below 0 or above 6. Divided by a power of two, rounded to nearest, halves up.
int FrequencyOf(int semitone) {
  int octave = semitone >= 0 ? semitone / 12 : -((11 - semitone) / 12);
  int note = semitone - octave * 12;
  std::int64_t top = TopOctaveHz[note];
  int shift = TopOctave - octave;
  if (shift <= 0) return static_cast<int>(top << -shift);
  return static_cast<int>((top + (std::int64_t{1} << (shift - 1))) >> shift);
}

int TicksOf(int units) {
  return units + units / 2;
}

int UnitsOf(const MusicState& state, int note_value) {
  return 96000 / (state.tempo * note_value);
}

class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}
  bool AtEnd() const { return at_ >= text_.size(); }
  char Next() { return text_[at_++]; }
  bool NextIs(char c) const { return !AtEnd() && text_[at_] == c; }
  // The decimal number that follows, or -1 when no digit follows.
  int Number() {
    if (AtEnd() || !IsDigit(text_[at_])) return -1;
    int value = 0;
    while (!AtEnd() && IsDigit(text_[at_])) {
      value = value * 10 + (text_[at_++] - '0');
      if (value > NumberCeiling) value = NumberCeiling;
    }
    return value;
  }

 private:
  std::string_view text_;
  std::size_t at_ = 0;
};

bool InRange(int value, int low, int high) {
  return value >= low && value <= high;
}

}  // namespace

std::vector<MusicEvent> MusicEvents(std::string_view text, MusicState& state) {
  std::vector<MusicEvent> events;
  Reader reader(text);
  while (!reader.AtEnd()) {
    char command = Upper(reader.Next());
    switch (command) {
      case 'T':
        if (int n = reader.Number(); InRange(n, 32, 255)) state.tempo = n;
        break;
      case 'O':
        if (int n = reader.Number(); InRange(n, 0, 6)) state.octave = n;
        break;
      case 'L':
        if (int n = reader.Number(); InRange(n, 1, 64)) state.default_length = n;
        break;
      case 'P':
        if (int n = reader.Number(); InRange(n, 1, 64)) {
          int units = UnitsOf(state, n);
          events.push_back({0, units, TicksOf(units)});
        }
        break;
      case 'A':
      case 'B':
      case 'C':
      case 'D':
      case 'E':
      case 'F':
      case 'G': {
        int semitone = state.octave * 12 + LetterSemitone[command - 'A'];
        if (reader.NextIs('-')) {
          reader.Next();
          --semitone;
        } else if (reader.NextIs('#') || reader.NextIs('+')) {
          reader.Next();
          ++semitone;
        }
        // Normal articulation: seven eighths sound, one eighth is silent.
        int units = UnitsOf(state, state.default_length);
        int sounding = std::max(1, units * 7 / 8);
        events.push_back({FrequencyOf(semitone), sounding, TicksOf(sounding)});
        if (int silent = units / 8; silent > 0) events.push_back({0, silent, TicksOf(silent)});
        break;
      }
      default:
        break;  // blanks, tabs and notation outside the subset
    }
  }
  return events;
}

void PlayMusic(std::string_view text) {
  for (const MusicEvent& event : MusicEvents(text, music_state)) {
    if (event.frequency_hz > 0) {
      PlayTone(event.frequency_hz, event.duration_ticks);
    } else {
      PlayPause(event.duration_ticks);
    }
  }
}

}  // namespace quennick
