#include "settings/password_hash.h"

#include <gtest/gtest.h>

namespace quennick {
namespace {

TEST(PasswordHash, TheEmptyPasswordIsStoredEmptyAndMatchesOnlyTheEmptyEntry) {
  EXPECT_EQ(HashPassword(""), "");
  EXPECT_TRUE(PasswordMatches("", ""));
  EXPECT_FALSE(PasswordMatches("a", ""));
}

TEST(PasswordHash, MatchesInAnyCaseOfAToZAndNothingElse) {
  std::string stored = HashPassword("Open Sesame 42!");
  EXPECT_TRUE(IsHashText(stored));
  EXPECT_EQ(stored.find('"'), std::string::npos);
  EXPECT_EQ(stored.find("Sesame"), std::string::npos);
  EXPECT_TRUE(PasswordMatches("Open Sesame 42!", stored));
  EXPECT_TRUE(PasswordMatches("OPEN SESAME 42!", stored));
  EXPECT_TRUE(PasswordMatches("open sesame 42!", stored));
  EXPECT_FALSE(PasswordMatches("Open Sesame 42", stored));
  EXPECT_FALSE(PasswordMatches("Open Sesame 42!!", stored));
  EXPECT_FALSE(PasswordMatches("", stored));
}

TEST(PasswordHash, OnlyTheLettersAToZAreFoldedNotOtherBytes) {
  std::string stored = HashPassword("\xe9t\xe9");  // 8-bit letters keep their case
  EXPECT_TRUE(PasswordMatches("\xe9T\xe9", stored));
  EXPECT_FALSE(PasswordMatches("\xc9T\xc9", stored));
}

TEST(PasswordHash, EachHashHasAFreshSaltAndBothMatch) {
  std::string first = HashPassword("secret");
  std::string second = HashPassword("secret");
  EXPECT_NE(first, second);
  EXPECT_TRUE(PasswordMatches("SECRET", first));
  EXPECT_TRUE(PasswordMatches("SECRET", second));
}

TEST(PasswordHash, AStoredFormThatIsNoHashMatchesNothing) {
  EXPECT_FALSE(IsHashText("secret"));
  EXPECT_FALSE(PasswordMatches("secret", "secret"));
  EXPECT_FALSE(PasswordMatches("secret", "$argon2id$v=19$m=131072,t=3,p=1$broken"));
}

TEST(PasswordHash, WipeTextLeavesNoCharactersBehind) {
  std::string typed = "a typed password, long enough to live on the heap";
  const char* characters = typed.data();
  std::size_t length = typed.size();
  WipeText(typed);
  EXPECT_TRUE(typed.empty());
  EXPECT_EQ(std::string(characters, length), std::string(length, '\0'));
}

}  // namespace
}  // namespace quennick
