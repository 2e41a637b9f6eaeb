#include "control/text_format.h"

#include <gtest/gtest.h>

#include <string>

namespace quennick {
namespace {

struct FormatCase {
  const char* name;
  const char* pattern;
  std::string expected;
};

// The parts given to every case: a value that looks like a place is never filled in again.
TEST(TextFormat, NamedPlacesAreFilledInOnce) {
  const FormatCase cases[] = {
      {"no place", "Calling", "Calling"},
      {"one place", "Call failed ({code})", "Call failed (487)"},
      {"two places", "{code} at {path}", "487 at ~/{code}"},
      {"a place twice", "{code}/{code}", "487/487"},
      {"place at both ends", "{path}{code}", "~/{code}487"},
      {"unknown name kept", "{user} ({code})", "{user} (487)"},
      {"lone open brace", "a { b {code}", "a { b 487"},
      {"lone close brace", "a } {code}", "a } 487"},
      {"unclosed place", "({code", "({code"},
      {"empty name", "{}{code}", "{}487"},
      {"nothing", "", ""},
  };
  for (const FormatCase& c : cases) {
    EXPECT_EQ(FormatText(c.pattern, {{"path", "~/{code}"}, {"code", "487"}}), c.expected)
        << c.name << ": " << c.pattern;
  }
}

}  // namespace
}  // namespace quennick
