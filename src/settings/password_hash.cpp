#include "settings/password_hash.h"

#include <sodium.h>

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
  bool matches = crypto_pwhash_str_verify(stored_text.c_str(), upper.data(), upper.size()) == 0;
  WipeText(upper);
  return matches;
}

bool IsHashText(std::string_view text) {
  return text.starts_with(crypto_pwhash_argon2id_STRPREFIX);
}

void WipeText(std::string& text) {
  sodium_memzero(text.data(), text.size());
  text.clear();
}

}  // namespace quennick
