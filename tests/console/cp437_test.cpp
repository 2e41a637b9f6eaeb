#include "console/cp437.h"

#include <gtest/gtest.h>

namespace quennick {
namespace {

TEST(Cp437, EveryTextCodeOfThePageComesBackFromItsUnicodeForm) {
  for (int code = 32; code < 256; ++code) {
    if (code == 127) continue;
    auto c = static_cast<std::uint8_t>(code);
    EXPECT_EQ(UnicodeToCp437(Cp437ToUnicode(c)), c) << code;
  }
}

TEST(Cp437, ControlPicturesAndMissingCharactersHaveNoCode) {
  EXPECT_EQ(UnicodeToCp437(0x263A), std::nullopt);  // the picture of code 1
  EXPECT_EQ(UnicodeToCp437(0x2302), std::nullopt);  // the picture of code 127
  EXPECT_EQ(UnicodeToCp437(U'\n'), std::nullopt);
  EXPECT_EQ(UnicodeToCp437(0x20AC), std::nullopt);  // the euro sign
}

}  // namespace
}  // namespace quennick
