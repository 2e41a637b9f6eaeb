#include "console/cp437.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cstring>

namespace quennick {
namespace {

// glibc's own CP437 table, apart from ours: the Unicode character of one code.
char32_t IconvUnicode(iconv_t to_unicode, std::uint8_t code) {
  char in[1] = {static_cast<char>(code)};
  char32_t out = 0;
  char* in_at = in;
  char* out_at = reinterpret_cast<char*>(&out);
  std::size_t in_left = 1, out_left = sizeof out;
  if (iconv(to_unicode, &in_at, &in_left, &out_at, &out_left) == static_cast<std::size_t>(-1)) {
    return 0;
  }
  return out;
}

// The text codes (the control codes and 127 are control characters to iconv, pictures to us)
// against iconv's table, both ways.
TEST(Cp437, EveryTextCodeIsTheCharacterThatIconvGivesAndComesBackFromIt) {
  iconv_t to_unicode = iconv_open("UTF-32LE", "CP437");
  ASSERT_NE(to_unicode, reinterpret_cast<iconv_t>(-1)) << std::strerror(errno);
  for (int code = 32; code < 256; ++code) {
    if (code == 127) continue;
    auto c = static_cast<std::uint8_t>(code);
    char32_t unicode = IconvUnicode(to_unicode, c);
    ASSERT_NE(unicode, 0U) << code;
    EXPECT_EQ(static_cast<std::uint32_t>(Cp437ToUnicode(c)), static_cast<std::uint32_t>(unicode))
        << code;
    EXPECT_EQ(UnicodeToCp437(unicode), c) << code;
  }
  iconv_close(to_unicode);
}

TEST(Cp437, ControlPicturesAndMissingCharactersHaveNoCode) {
  EXPECT_EQ(UnicodeToCp437(0x263A), std::nullopt);  // the picture of code 1
  EXPECT_EQ(UnicodeToCp437(0x2302), std::nullopt);  // the picture of code 127
  EXPECT_EQ(UnicodeToCp437(U'\n'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(0x20AC), std::nullopt);  // the euro sign
}

}  // namespace
}  // namespace quennick
