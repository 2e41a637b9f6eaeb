/*
 * Checks how MusicEvents turns notation text into events of frequency, units and ticks, and how
 * the MusicState handed to it carries tempo, octave and default length onward. The alarm tune is
 * compared with a full event list, a table then runs short texts from the start values, and a last
 * test shares one state between two texts. Expected durations drop their fractions: an eighth at
 * tempo 255 is 47 units, split into a tone of 41 and a silence of 5, or 61 and 7 ticks.
 */
#include "sound/music.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace quennick {
namespace {

using Events = std::vector<MusicEvent>;

// The alarm tune at tempo 255 and octave 2: frequency, units, ticks.
const Events AlarmEvents = {
    {0, 188, 282}, {0, 47, 70},   {392, 41, 61}, {0, 5, 7},       {392, 41, 61},
    {0, 5, 7},     {392, 41, 61}, {0, 5, 7},     {311, 164, 246}, {0, 23, 34},
    {0, 12, 18},   {0, 47, 70},   {349, 41, 61}, {0, 5, 7},       {349, 41, 61},
    {0, 5, 7},     {349, 41, 61}, {0, 5, 7},     {294, 164, 246}, {0, 23, 34},
};

// The seam lies between "E-" and "P31". Blanks between commands yield no event, so one slipped in
// there would leave the event list unchanged; only this comparison of the text catches it.
TEST(AlarmTune, IsTheTwoStringsJoinedWithNothingBetween) {
  EXPECT_EQ(AlarmTune.size(), 44u);
  EXPECT_EQ(AlarmTune, "T255 o2 P2 P8 L8 GGG L2 E-P31 P8 L8 FFF L2 D");
}

// The tune sets tempo and octave before its first pause and a length before its first note, so
// even a state of 32, 6, 64 cannot show through.
TEST(AlarmTune, GivesItsTwentyEventsOf1408TicksWhateverTheStateBefore) {
  for (MusicState before : {MusicState{}, MusicState{32, 6, 64}}) {
    MusicState state = before;
    Events events = MusicEvents(AlarmTune, state);
    EXPECT_EQ(events, AlarmEvents);
    int ticks = std::accumulate(events.begin(), events.end(), 0, [](int sum, const MusicEvent& e) {
      return sum + e.duration_ticks;
    });
    // The events hold 944 units, 1416 ticks at one and a half each; sixteen odd unit counts each
    // lose half a tick, which leaves 1408.
    EXPECT_EQ(ticks, 1408);
    // What it leaves behind.
    EXPECT_EQ(state.tempo, 255);
    EXPECT_EQ(state.octave, 2);
    // From the last L2; the pauses' own lengths, such as P8, are not kept.
    EXPECT_EQ(state.default_length, 2);
  }
}

// One text played from a fresh state, with the events it must give and the state it must leave.
struct Case {
  const char* name;
  std::string text;
  Events events;
  MusicState after;
};

// From the start values (tempo 120, octave 4, length 4) unless the text says otherwise. At
// tempo 120 a quarter is 200 units: a tone of 175 (262 ticks) and a silence of 25 (37).
const Case Cases[] = {
    {"a quarter note at the start values", "A", {{1760, 175, 262}, {0, 25, 37}}, {120, 4, 4}},
    {"lower case letters count as capitals",
     "o2 t255 l8 g",
     {{392, 41, 61}, {0, 5, 7}},
     {255, 2, 8}},
    {"E flat before P31 at the seam",
     "T255 O2 L2 E-P31",
     {{311, 164, 246}, {0, 23, 34}, {0, 12, 18}},
     {255, 2, 2}},
    {"a pause ignores the default length", "T255 L8 P2", {{0, 188, 282}}, {255, 4, 8}},
    {"three notes give three tones, each with its silence",
     "T255 O2 L8 FFF",
     {{349, 41, 61}, {0, 5, 7}, {349, 41, 61}, {0, 5, 7}, {349, 41, 61}, {0, 5, 7}},
     {255, 2, 8}},
    {"blanks and tabs between commands",
     " T255\tO2  L8 D ",
     {{294, 41, 61}, {0, 5, 7}},
     {255, 2, 8}},
    {"sharps with # and +, A flat is G sharp",
     "O2 G# A- F+",
     {{415, 175, 262}, {0, 25, 37}, {415, 175, 262}, {0, 25, 37}, {370, 175, 262}, {0, 25, 37}},
     {120, 2, 4}},
    {"C flat reaches B of the octave below", "O0 C-", {{62, 175, 262}, {0, 25, 37}}, {120, 0, 4}},
    {"B sharp of octave 6 is C above it", "O6 B#", {{8372, 175, 262}, {0, 25, 37}}, {120, 6, 4}},
    {"an exact half rounds up: C sharp of octave 5",
     "O5 C#",
     {{2218, 175, 262}, {0, 25, 37}},
     {120, 5, 4}},
    {"the shortest note has no silence", "T255 L64 C", {{1047, 4, 6}}, {255, 4, 64}},
    {"the shortest pause", "T255 P64", {{0, 5, 7}}, {255, 4, 4}},
    {"numbers out of range change nothing", "T31 T256 O7 L0 L65 P0 P65", {}, {120, 4, 4}},
    {"a command without its number changes nothing", "T O L P", {}, {120, 4, 4}},
    {"a huge number is out of range", "T99999999999999999999", {}, {120, 4, 4}},
    {"notation outside the subset is skipped",
     "MS N12 > < C.",
     {{1047, 175, 262}, {0, 25, 37}},
     {120, 4, 4}},
};

TEST(MusicEvents, FollowTheNotationLeftToRight) {
  for (const Case& c : Cases) {
    SCOPED_TRACE(std::string(c.name) + ": \"" + c.text + "\"");
    MusicState state;
    EXPECT_EQ(MusicEvents(c.text, state), c.events);
    EXPECT_EQ(state.tempo, c.after.tempo);
    EXPECT_EQ(state.octave, c.after.octave);
    EXPECT_EQ(state.default_length, c.after.default_length);
  }
}

// With the start values G would be 1568 Hz for 175 units, so 392 Hz for 41 shows that octave,
// tempo and length all carried over.
TEST(MusicEvents, ATextFindsTheValuesThatAnEarlierOneLeft) {
  MusicState state;
  MusicEvents("T255 O2 L8", state);
  EXPECT_EQ(MusicEvents("G", state), (Events{{392, 41, 61}, {0, 5, 7}}));
}

}  // namespace
}  // namespace quennick
