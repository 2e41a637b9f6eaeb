// Which command lines dial on the SIP port, and what they call.
#include <gtest/gtest.h>

#include <cctype>
#include <optional>
#include <string>
#include <string_view>

#include "modem/dial_command.h"
#include "modem/hayes_reader.h"

namespace quennick {
namespace {

// Checks how a Hayes line is reduced to its dial string and number, and that the dialled digits
// match the tones HayesReader makes of the same line. A line without a dial command gives nullopt,
// which differs from a dial with no number, where the string is "T" and the number is empty.
struct DialCase {
  std::string_view line;
  std::optional<std::string> dial_string;
  std::string number;
};

TEST(DialCommand, TheFirstDialCommandOfALineAndItsNumber) {
  // clang-format off
  const DialCase cases[] = {
      {"ATDT5551234;^M", "T5551234", "5551234"},
      {"atdt5551234", "t5551234", "5551234"},
      {"ATDT;^M", "T", ""},
      {"ATDT+44 (20) 7946-0018;", "T+44 (20) 7946-0018", "+442079460018"},
      {"ATDT*31#0800,123;", "T*31#0800,123", "*31#0800123"},
      {"ATL3M2DT9;", "T9", "9"},
      {"ATS11=60DT1;", "T1", "1"},
      {"\nATDT1;", "T1", "1"},
      {"AT&D2;^M", std::nullopt, ""},
      {"ATL3M2;^M", std::nullopt, ""},
      {"ATH0^M", std::nullopt, ""},
      {"ATZDT1", std::nullopt, ""},
      {"DT5551234", std::nullopt, ""},
      {"", std::nullopt, ""},
  };
  // clang-format on
  for (const DialCase& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(DialStringOf(c.line), c.dial_string);
    if (c.dial_string) {
      EXPECT_EQ(DialledNumber(*c.dial_string), c.number);
    }
  }
}

// The SIP port calls what the voice modem would play: both read a line alike, odd ones too.
TEST(DialCommand, DialsTheDigitsThatTheVoiceModemPlays) {
  for (std::string_view line :
       {"ATDT5551234;^M", "ATL3M2DT9;", "ATZDT1", "AT&D2;^M", "ATS=D1", "ATS8=D1", "AT&DT1",
        "AT S 11 = 60 D 1", "ATH0DT12", "AT\\N3DT7", "ATE0\tDT*#", "ATDT;^M", "A TDT1"}) {
    SCOPED_TRACE(line);
    std::string played;
    // The carriage return ends the line for the reader. A new reader for each line keeps one
    // line's settings out of the next.
    for (const HayesEvent& event : HayesReader().Feed(std::string(line) + "\r")) {
      if (event.kind == HayesEventKind::Tone) played += event.digit;
    }
    std::string dialled;
    for (char c : DialStringOf(line).value_or("")) {
      // A low frequency of 0 marks a character without a tone, so "T9" leaves "9". Upper case
      // makes the digits comparable with the reader's.
      if (DtmfFrequencies(c).low_hz != 0) dialled += static_cast<char>(std::toupper(c));
    }
    EXPECT_EQ(dialled, played);
  }
}

}  // namespace
}  // namespace quennick
