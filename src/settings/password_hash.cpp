#include "settings/password_hash.h"

#include <sodium.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "control/errors.h"

namespace quennick {
namespace {

// Chosen so that one check takes about 0.2 s on the machines we build on (the benchmark
// prints it): slow for guessing, quick enough for a start-up prompt.
constexpr unsigned long long HashPasses = 3;
constexpr std::size_t HashMemoryBytes = std::size_t{128} << 20;

void InitSodium() {
  static const bool ready = [] { return sodium_init() >= 0; }();
  // Without it the library has no source of random salts; nothing can be hashed.
  if (!ready) RaiseError(57);
}

// The typed text with a to z as A to Z, the comparison rule of the password prompts.
std::string Capitals(std::string_view typed) {
  std::string upper(typed);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// Whether the check of `stored` can get the memory its costs ask for. The library's check says
// only "no" when its allocation fails (errno EINVAL, as for a mismatch), but its hashing says
// ENOMEM: so the same allocation is tried by hashing once at the lowest time cost.
bool MemoryForCheck(const std::string& stored) {
  unsigned memory_kib = 0;
  if (std::sscanf(stored.c_str(), "$argon2id$v=%*u$m=%u,", &memory_kib) != 1) return true;
  unsigned char result[crypto_pwhash_BYTES_MIN];
  const unsigned char salt[crypto_pwhash_SALTBYTES] = {};
  errno = 0;
  int hashed = crypto_pwhash(result, sizeof result, "", 0, salt, crypto_pwhash_OPSLIMIT_MIN,
                             std::size_t{memory_kib} << 10, crypto_pwhash_ALG_ARGON2ID13);
  return hashed == 0 || errno != ENOMEM;
}

}  // namespace

std::string HashPassword(std::string_view typed) {
  if (typed.empty()) return {};
  InitSodium();
  std::string upper = Capitals(typed);
  char hash[crypto_pwhash_STRBYTES];
  int result = crypto_pwhash_str_alg(hash, upper.data(), upper.size(), HashPasses, HashMemoryBytes,
                                     crypto_pwhash_ALG_ARGON2ID13);
  WipeText(upper);
  if (result != 0) RaiseError(7);
  return hash;
}

bool PasswordMatches(std::string_view entry, std::string_view stored) {
  if (stored.empty()) return entry.empty();
  InitSodium();
  // The library wants a terminated string; a stored form with a NUL in it matches nothing.
  std::string stored_text(stored);
  if (stored_text.size() >= crypto_pwhash_STRBYTES || stored_text.find('\0') != std::string::npos) {
    return false;
  }
  std::string upper = Capitals(entry);
  // The library answers -1 both for a mismatch and for a check that could not get its memory,
  // and the right password must never be taken for a wrong one.
  errno = 0;
  int result = crypto_pwhash_str_verify(stored_text.c_str(), upper.data(), upper.size());
  int host_error = errno;
  WipeText(upper);
  if (result != 0 && (host_error == ENOMEM || !MemoryForCheck(stored_text))) RaiseError(7);
  return result == 0;
}

bool IsHashText(std::string_view text) {
  if (!text.starts_with(crypto_pwhash_argon2id_STRPREFIX)) return false;
  if (text.size() >= crypto_pwhash_STRBYTES || text.find('\0') != std::string_view::npos) {
    return false;
  }
  // The library's own decoder judges the whole text (version, costs, salt and result); any
  // costs do, since the answer wanted is only whether the text parses.
  std::string terminated(text);
  return crypto_pwhash_argon2id_str_needs_rehash(terminated.c_str(), HashPasses, HashMemoryBytes) >=
         0;
}

void WipeText(std::string& text) {
  sodium_memzero(text.data(), text.size());
  text.clear();
}

}  // namespace quennick
