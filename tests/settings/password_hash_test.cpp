#include "settings/password_hash.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "control/errors.h"
#include "support/run_time_error.h"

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

TEST(PasswordHash, OnlyAWholeHashTextIsAHash) {
  const std::string made = HashPassword("secret");
  struct Case {
    const char* name;
    std::string text;
    bool hash;
  };
  const Case cases[] = {
      {"made by HashPassword", made, true},
      {"another one's costs", "$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQ$aGFzaGhhc2hoYXNoaGFzaA",
       true},
      {"the marker alone", "$argon2id$", false},
      {"no salt or result", "$argon2id$v=19$m=131072,t=3,p=1$broken", false},
      {"a result cut short", made.substr(0, made.size() - 30), false},
      {"a bad version", "$argon2id$v=1x$m=65536,t=2,p=1$c2FsdHNhbHQ$aGFzaGhhc2g", false},
      {"another algorithm", "$argon2i$v=19$m=65536,t=2,p=1$c2FsdHNhbHQ$aGFzaGhhc2g", false},
      {"a NUL inside", made.substr(0, 20) + '\0' + made.substr(21), false},
      {"too long", made + std::string(200, 'A'), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsHashText(c.text), c.hash) << c.name << ": " << c.text;
  }
}

// What PasswordMatches does with the right password in a child whose address space cannot take
// the check's 128 MiB: 0 for a match, 1 for a mismatch, else the error number raised.
int RightPasswordUnderMemoryLimit(const std::string& stored) {
  pid_t child = fork();
  if (child == 0) {
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{64} << 20);
    rlimit low{limit, limit};
    if (setrlimit(RLIMIT_AS, &low) != 0) std::_Exit(100);
    InstallErrorHandler();
    bool matched = false;
    int error = testing::ErrorFrom([&] { matched = PasswordMatches("secret", stored); });
    std::_Exit(error != 0 ? error : matched ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PasswordHash, ACheckThatCannotGetItsMemoryIsError7NotAMismatch) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit leaves";
#endif
  const std::string stored = HashPassword("secret");
  EXPECT_EQ(RightPasswordUnderMemoryLimit(stored), 7);
  EXPECT_TRUE(PasswordMatches("secret", stored));
  EXPECT_FALSE(PasswordMatches("wrong", stored));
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
