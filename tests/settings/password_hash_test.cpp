/*
 * Tests how a password becomes a stored text and how a typed one is checked against it, using
 * libsodium's Argon2id hashes. HashPassword makes the text, IsHashText judges its form,
 * PasswordCheckable judges its costs and sizes as well, and PasswordMatches runs the check itself.
 * Cases take a fresh hash and change either the typed password or one part of the text, so that
 * this part alone decides the result. The check that runs short of memory is made in a forked
 * child, since the lowered limit would otherwise stay on the test process.
 */
#include "settings/password_hash.h"

#include <gtest/gtest.h>
#include <sodium.h>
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
  // An empty stored text means that no password is set, yet it does not let every entry through.
  EXPECT_FALSE(PasswordMatches("a", ""));
}

TEST(PasswordHash, MatchesInAnyCaseOfAToZAndNothingElse) {
  std::string stored = HashPassword("Open Sesame 42!");
  EXPECT_TRUE(IsHashText(stored));
  // The settings file keeps this text between quotes as its first field, where a quote inside it
  // would end the field early.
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
  // E9 and C9 are the small and the capital form of one letter in Latin-1. The T in the middle
  // folds in both checks below, so the second can fail only on the outer bytes.
  std::string stored = HashPassword("\xe9t\xe9");  // 8-bit letters keep their case
  EXPECT_TRUE(PasswordMatches("\xe9T\xe9", stored));
  EXPECT_FALSE(PasswordMatches("\xc9T\xc9", stored));
}

TEST(PasswordHash, EachHashHasAFreshSaltAndBothMatch) {
  std::string first = HashPassword("secret");
  std::string second = HashPassword("secret");
  // The salt is drawn anew for each call, so equal passwords cannot be found by comparing stored
  // texts. A check has to hash the entry again with the salt held in the text.
  EXPECT_NE(first, second);
  EXPECT_TRUE(PasswordMatches("SECRET", first));
  EXPECT_TRUE(PasswordMatches("SECRET", second));
}

TEST(PasswordHash, AStoredFormThatIsNoHashMatchesNothing) {
  EXPECT_FALSE(IsHashText("secret"));
  // Entry and stored text are equal here, so a plain comparison would wrongly match.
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
  // Form alone counts here: the text with another one's costs passes, though PasswordCheckable
  // refuses the same text further down for its 8-byte salt. The NUL replaces one character and
  // keeps the length, which catches a check that stops at the end of a C string.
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
  // The limit is set in the child alone, as a process cannot be sure of raising a hard limit
  // again.
  pid_t child = fork();
  if (child == 0) {
    std::ifstream statm("/proc/self/statm");
    unsigned long pages = 0;
    statm >> pages;
    // The first number in statm is the address space in use, in pages. The limit leaves 64 MiB
    // above it: enough for the child to go on, but half of what the check asks for.
    rlim_t limit = pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{64} << 20);
    rlimit low{limit, limit};
    if (setrlimit(RLIMIT_AS, &low) != 0) std::_Exit(100);
    InstallErrorHandler();
    bool matched = false;
    int error = testing::ErrorFrom([&] { matched = PasswordMatches("secret", stored); });
    // _Exit ends the child without running the exit handlers and buffered output it copied from
    // the test process.
    std::_Exit(error != 0 ? error : matched ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  // A child ended by a signal gives -1, which no expected result equals.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(PasswordHash, ACheckThatCannotGetItsMemoryIsError7NotAMismatch) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer reserves more address space than the limit leaves";
#endif
  const std::string stored = HashPassword("secret");
  EXPECT_EQ(RightPasswordUnderMemoryLimit(stored), 7);
  // The same text matches here without the limit, so error 7 came from the memory and not from a
  // bad hash.
  EXPECT_TRUE(PasswordMatches("secret", stored));
  EXPECT_FALSE(PasswordMatches("wrong", stored));
}

// `stored` with its costs written as `costs` in place of the program's own.
std::string WithCosts(const std::string& stored, const std::string& costs) {
  // This must stay equal to the costs HashPassword writes: 131072 KiB, 3 passes, 1 lane. The
  // search below finds nothing once they differ.
  const std::string own = "m=131072,t=3,p=1";
  std::size_t at = stored.find(own);
  EXPECT_NE(at, std::string::npos) << stored;
  return stored.substr(0, at) + costs + stored.substr(at + own.size());
}

TEST(PasswordHash, OnlyCostsWithinTheBoundsAreCheckedAndTheProgramsOwnAreAmongThem) {
  const std::string made = HashPassword("secret");
  // The inner rfind finds the $ before the result, and the outer one starts just left of it and
  // finds the $ before the salt. From "...p=1$SALT$RESULT" this leaves "$SALT$RESULT".
  const std::string salt_and_result = made.substr(made.rfind('$', made.rfind('$') - 1));
  struct Case {
    const char* name;
    std::string stored;
    bool checkable;
  };
  // The pairs pin both ends of each range: memory from 8 to 262144 KiB, passes from 1 to 10, and a
  // single lane. Leading zeros do not change a number's value, so they pass.
  const Case cases[] = {
      {"no password", "", true},
      {"made by HashPassword", made, true},
      {"the most memory", WithCosts(made, "m=262144,t=3,p=1"), true},
      {"the most passes", WithCosts(made, "m=131072,t=10,p=1"), true},
      {"the least costs", WithCosts(made, "m=8,t=1,p=1"), true},
      {"leading zeros", WithCosts(made, "m=0131072,t=03,p=01"), true},
      {"passes that run for hours", WithCosts(made, "m=131072,t=4294967295,p=1"), false},
      {"11 passes", WithCosts(made, "m=131072,t=11,p=1"), false},
      {"no passes", WithCosts(made, "m=131072,t=0,p=1"), false},
      {"a KiB beyond the most memory", WithCosts(made, "m=262145,t=3,p=1"), false},
      {"too little memory", WithCosts(made, "m=7,t=3,p=1"), false},
      {"a number beyond 32 bits", WithCosts(made, "m=4294967296,t=3,p=1"), false},
      {"two lanes", WithCosts(made, "m=131072,t=3,p=2"), false},
      {"an 8-byte salt", "$argon2id$v=19$m=65536,t=2,p=1$c2FsdHNhbHQ$aGFzaGhhc2hoYXNoaGFzaA",
       false},
      {"a 12-byte result", made.substr(0, made.rfind('$') + 1) + "aGFzaGhhc2hoYXNo", false},
      {"another version", "$argon2id$v=16$m=131072,t=3,p=1" + salt_and_result, false},
      {"text after the result", made + "$", false},
      {"no hash", "secret", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PasswordCheckable(c.stored), c.checkable) << c.name << ": " << c.stored;
    // A stored form that cannot be checked matches nothing, and nothing runs.
    if (!c.checkable) {
      EXPECT_FALSE(PasswordMatches("secret", c.stored)) << c.name;
    }
  }
}

TEST(PasswordHash, AHashWithOtherCostsWithinTheBoundsMatchesItsPassword) {
  ASSERT_GE(sodium_init(), 0);
  char stored[crypto_pwhash_STRBYTES];
  // The hash is made from capitals because PasswordMatches folds an entry to capitals before
  // hashing it. A hash of "secret" made directly like this would not match the entry "secret".
  ASSERT_EQ(crypto_pwhash_str_alg(stored, "SECRET", 6, 2, std::size_t{64} << 20,
                                  crypto_pwhash_ALG_ARGON2ID13),
            0);
  EXPECT_TRUE(PasswordCheckable(stored));
  EXPECT_TRUE(PasswordMatches("secret", stored));
  EXPECT_FALSE(PasswordMatches("secreT!", stored));
}

TEST(PasswordHash, WipeTextLeavesNoCharactersBehind) {
  std::string typed = "a typed password, long enough to live on the heap";
  // Pointer and length are taken before the wipe, which leaves the string empty. The last check
  // reads through this pointer, so it relies on WipeText keeping the string's buffer.
  const char* characters = typed.data();
  std::size_t length = typed.size();
  WipeText(typed);
  EXPECT_TRUE(typed.empty());
  EXPECT_EQ(std::string(characters, length), std::string(length, '\0'));
}

}  // namespace
}  // namespace quennick
