// The virtual modem's command reader: Hayes command lines in, tones, pauses and settings out.
#include "modem/hayes_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace quennick {
namespace {

// The events in a short form: "1:95/2" a tone of digit, milliseconds and loudness; "-95" a
// pause; "S(95,2,3,30)" a setting with S11, S8, the loudness and S7 from then on; "@2000/30/800"
// a wait for quiet answer with its comma's pause, S7 in seconds and the S13 hangover in ms; "H";
// "Z".
std::string Describe(const std::vector<HayesEvent>& events) {
  std::string text;
  for (const HayesEvent& e : events) {
    // No separator goes before the first event, so no events give an empty string, which the cases
    // for ignored lines expect.
    if (!text.empty()) text += ' ';
    const HayesRegisters& r = e.registers;
    switch (e.kind) {
      case HayesEventKind::Tone:
        text += std::string(1, e.digit) + ":" + std::to_string(e.duration_ms) + "/" +
                std::to_string(e.loudness);
        break;
      case HayesEventKind::Pause:
        text += '-';
        text += std::to_string(e.duration_ms);
        break;
      case HayesEventKind::Setting:
        // A setting prints the same four values whichever one changed, and S13 is not among them.
        // ATS7=9S8=1S13=50 therefore gives S(95,2,2,9) S(95,1,2,9) S(95,1,2,9): the third repeats
        // the second, and the new S13 shows only in a later @.
        text += "S(";
        text += std::to_string(r.tone_ms) + "," + std::to_string(r.comma_pause_s) + "," +
                std::to_string(r.loudness) + "," + std::to_string(r.answer_wait_s) + ")";
        break;
      case HayesEventKind::QuietAnswer:
        // The pause is S8 in milliseconds and the hangover is S13 times 10: S8=1, S7=9 and S13=50
        // give @1000/9/500.
        text += "@" + std::to_string(e.duration_ms) + "/" + std::to_string(r.answer_wait_s) + "/" +
                std::to_string(r.quiet_ms);
        break;
      case HayesEventKind::HangUp:
        text += "H";
        break;
      case HayesEventKind::Reset:
        text += "Z";
        break;
    }
  }
  return text;
}

// The views point at string literals, so they stay valid. The expected events assume a new
// reader's values: tones of 95 ms, a comma of 2 s, loudness 2, an answer wait of 30 s and a
// hangover of 800 ms.
struct ReaderCase {
  std::string_view name;
  std::string_view bytes;
  std::string_view events;
};

// clang-format off
const ReaderCase ReaderCases[] = {
    {"tone dial: each tone and the gap after it last S11", "ATDT12\r", "1:95/2 -95 2:95/2 -95"},
    {"AT and commands in any case; pulse digits are tones", "atdp3a\r", "3:95/2 -95 A:95/2 -95"},
    {"D alone dials; star, hash and A to D in either case", "ATD*#abcD\r",
     "*:95/2 -95 #:95/2 -95 A:95/2 -95 B:95/2 -95 C:95/2 -95 D:95/2 -95"},
    {"repeated digits stay apart", "ATDT00\r", "0:95/2 -95 0:95/2 -95"},
    {"a comma pauses S8 seconds", "ATDT1,2\r", "1:95/2 -95 -2000 2:95/2 -95"},
    {"S8 changes the comma", "ATS8=5DT1,\r", "S(95,5,2,30) 1:95/2 -95 -5000"},
    {"S8=0: a comma without a pause", "ATS8=0DT,1\r", "S(95,0,2,30) 1:95/2 -95"},
    {"W pauses 2 s", "ATDTW1\r", "-2000 1:95/2 -95"},
    {"@ waits for quiet answer, with a comma's pause for a line that hears nothing",
     "ATDT@1\r", "@2000/30/800 1:95/2 -95"},
    {"@ takes S7, S8 and S13 as they are where it stands", "ATS7=9S8=1S13=50DT1@\rATS13=1DT@\r",
     "S(95,2,2,9) S(95,1,2,9) S(95,1,2,9) 1:95/2 -95 @1000/9/500 S(95,1,2,9) @1000/9/10"},
    {"S13 from 1 to 255 only, in 10 ms", "ATS13=0S13=256DT@\rATS13=255DT@\r",
     "@2000/30/800 S(95,2,2,30) @2000/30/2550"},
    {"Z puts S13 back", "ATS13=20\rATZ\rATDT@\r", "S(95,2,2,30) Z @2000/30/800"},
    {"S11 lasts to the next lines", "ATS11=70\rATDT1\r", "S(70,2,2,30) 1:70/2 -70"},
    {"S11 from 50 to 255 only", "ATS11=49S11=256DT1\rATS11=50S11=255\r",
     "1:95/2 -95 S(50,2,2,30) S(255,2,2,30)"},
    {"S8 up to 255 only", "ATS8=256DT,\r", "-2000"},
    {"blanks, dashes, brackets and the printable ^M are only for the eye",
     "ATDT (55) 1-2 ^M;^M\r", "5:95/2 -95 5:95/2 -95 1:95/2 -95 2:95/2 -95"},
    {"the typed line of F8 with letters and a comma", "ATDT12 ab,#;^M\r",
     "1:95/2 -95 2:95/2 -95 A:95/2 -95 B:95/2 -95 -2000 #:95/2 -95"},
    {"a semicolon ends the dial string; commands after it run", "ATDT1;H0\r", "1:95/2 -95 H"},
    {"L0 to L3 set the loudness; L alone is L0", "ATL3DT1\rATLDT2\r",
     "S(95,2,3,30) 1:95/3 -95 S(95,2,0,30) 2:95/0 -95"},
    {"L4 is no loudness", "ATL4DT1\r", "1:95/2 -95"},
    {"the setup line", "ATL3M2;^M\r", "S(95,2,3,30)"},
    {"H and H0 end the call; H1 does not", "ATH\rATH0^M\rATH1\r", "H H"},
    {"Z resets the registers and ends the line", "ATL0S11=60S8=9S7=5\rATZDT1\rATDT2,\r",
     "S(95,2,0,30) S(60,2,0,30) S(60,9,0,30) S(60,9,0,5) Z 2:95/2 -95 -2000"},
    {"the reset line of F4", "ATZ;^M\r", "Z"},
    {"S7 sets the wait for the answer, 1 to 255 s", "ATS7=0S7=256\rATS7=1\rATS7=255\r",
     "S(95,2,2,1) S(95,2,2,255)"},
    {"other commands and S registers are ignored", "ATM1E0Q1S0=1S11?X4\r", ""},
    {"extended commands take their letter with them", "AT&Z&F\\N3%C1^H\r", ""},
    {"a line that is not AT is ignored", "DT123\rXATDT1\rA T1\r", ""},
    {"blanks and a line feed before the AT", "\n  ATDT1\r", "1:95/2 -95"},
    {"nothing happens before the carriage return", "ATDT1", ""},
    {"the empty setup text leaves only the suffix", ";^M\r", ""},
};
// clang-format on

TEST(HayesReader, EachCaseGivesItsEventsInOrder) {
  for (const ReaderCase& c : ReaderCases) {
    SCOPED_TRACE(std::string(c.name) + ": " + std::string(c.bytes));
    // A reader keeps its registers and any unfinished line between calls, so each case needs its
    // own. A shared one would carry S11=70 into the next case, whose tones are expected at 95 ms.
    HayesReader reader;
    EXPECT_EQ(Describe(reader.Feed(c.bytes)), c.events);
  }
}

// Splits each case at every byte, so the reader must hold the part of a line it has until the
// carriage return comes, and keep its registers across calls.
TEST(HayesReader, BytesFedOneByOneGiveTheSameEventsAsTheWhole) {
  for (const ReaderCase& c : ReaderCases) {
    SCOPED_TRACE(c.name);
    HayesReader reader;
    std::vector<HayesEvent> events;
    for (char byte : c.bytes) {
      // The view covers a loop variable that is gone after this pass, so the reader has to keep
      // the character itself, not the view.
      for (const HayesEvent& e : reader.Feed(std::string_view(&byte, 1))) events.push_back(e);
    }
    EXPECT_EQ(Describe(events), c.events);
  }
}

TEST(HayesReader, AnOverlongLineIsIgnoredAndTheNextIsRead) {
  HayesReader reader;
  // The first line is 5004 characters before its return. It must give no tones at all, neither
  // from its beginning nor from a tail taken as a new line, and its return must end the ignoring
  // so that ATDT2 is read.
  std::string long_line = "ATDT" + std::string(5000, '1') + "\rATDT2\r";
  EXPECT_EQ(Describe(reader.Feed(long_line)), "2:95/2 -95");
}

TEST(DtmfFrequencies, TheStandardPairsAndNoneForOtherCharacters) {
  const std::string_view rows[] = {"123A", "456B", "789C", "*0#D"};
  const int low[] = {697, 770, 852, 941};
  const int high[] = {1209, 1336, 1477, 1633};
  for (int row = 0; row < 4; ++row) {
    for (int column = 0; column < 4; ++column) {
      // A row shares its low tone and a column its high one: C is at row 2, column 3, so it has
      // 852 and 1633 Hz.
      char digit = rows[row][column];
      SCOPED_TRACE(std::string(1, digit));
      EXPECT_EQ(DtmfFrequencies(digit).low_hz, low[row]);
      EXPECT_EQ(DtmfFrequencies(digit).high_hz, high[column]);
    }
  }
  // A lower-case letter has the tones of its capital: b is B, in the last column.
  EXPECT_EQ(DtmfFrequencies('b').high_hz, 1633);
  // A low_hz of 0 stands for no tone. The comma and W, which the reader turns into pauses, are
  // among these, and so is E, the first letter past D.
  for (char other : std::string_view(",;W-E ^")) EXPECT_EQ(DtmfFrequencies(other).low_hz, 0);
}

}  // namespace
}  // namespace quennick
