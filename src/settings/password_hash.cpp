#include "settings/password_hash.h"

#include <sodium.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <system_error>

#include "console/keyboard.h"
#include "console/line_editor.h"
#include "control/errors.h"

namespace quennick {
namespace {

// Chosen so that one check takes about 0.2 s on the machines we build on (the benchmark
// prints it): slow for guessing, quick enough for a start-up prompt.
constexpr unsigned long long HashPasses = 3;
constexpr std::size_t HashMemoryBytes = std::size_t{128} << 20;

// The costs of a stored hash that a check runs: up to twice the memory and a few times the
// passes the program writes, so that no stored text can hold the prompt for long; one lane,
// the only one the library's derivation has.
constexpr std::uint64_t MostMemoryKib = 2 * (HashMemoryBytes >> 10);
constexpr std::uint64_t MostPasses = 10;
constexpr std::uint64_t Lanes = 1;
constexpr std::size_t MostResultBytes = 64;

void InitSodium() {
  static const bool ready = [] { return sodium_init() >= 0; }();
  // Without it the library has no source of random salts; nothing can be hashed.
  if (!ready) RaiseError(ErrorNumber::DeviceIoError);
}

// The typed text with a to z as A to Z, the comparison rule of the password prompts.
std::string Capitals(std::string_view typed) {
  std::string upper(typed);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

// A stored hash taken apart: "$argon2id$v=19$m=<KiB>,t=<passes>,p=<lanes>$<salt>$<result>",
// salt and result in base64 without padding.
struct StoredHash {
  std::uint64_t memory_kib = 0;
  std::uint64_t passes = 0;
  std::uint64_t lanes = 0;
  std::array<unsigned char, crypto_pwhash_SALTBYTES> salt{};
  std::array<unsigned char, MostResultBytes> result{};
  std::size_t result_bytes = 0;
};

// Takes `literal` off the front of `text`; false when it is not there.
bool Take(std::string_view& text, std::string_view literal) {
  if (!text.starts_with(literal)) return false;
  text.remove_prefix(literal.size());
  return true;
}

// Takes a decimal number of at most 32 bits off the front of `text`.
std::optional<std::uint64_t> TakeNumber(std::string_view& text) {
  std::uint64_t value = 0;
  std::size_t digits = 0;
  while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') {
    value = value * 10 + static_cast<std::uint64_t>(text[digits] - '0');
    if (value > UINT32_MAX) return std::nullopt;
    ++digits;
  }
  if (digits == 0) return std::nullopt;
  text.remove_prefix(digits);
  return value;
}

// Decodes the whole of `text`, base64 without padding, into `out`: the bytes it gave.
std::optional<std::size_t> Base64(std::string_view text, std::span<unsigned char> out) {
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  return length;
}

std::optional<StoredHash> Decode(std::string_view text) {
  StoredHash hash;
  std::optional<std::uint64_t> memory, passes, lanes;
  if (!Take(text, "$argon2id$v=19$m=") || !(memory = TakeNumber(text)) || !Take(text, ",t=") ||
      !(passes = TakeNumber(text)) || !Take(text, ",p=") || !(lanes = TakeNumber(text)) ||
      !Take(text, "$")) {
    return std::nullopt;
  }
  std::size_t dollar = text.find('$');
  if (dollar == std::string_view::npos) return std::nullopt;
  std::optional<std::size_t> salt_bytes = Base64(text.substr(0, dollar), hash.salt);
  std::optional<std::size_t> result_bytes = Base64(text.substr(dollar + 1), hash.result);
  if (salt_bytes != hash.salt.size() || !result_bytes) return std::nullopt;
  hash.memory_kib = *memory;
  hash.passes = *passes;
  hash.lanes = *lanes;
  hash.result_bytes = *result_bytes;
  return hash;
}

// Whether the derivation takes these costs: within the bounds above and the library's own
// least values, so that a failing derivation can only mean that its memory was not there.
bool WithinBounds(const StoredHash& hash) {
  return hash.lanes == Lanes && hash.passes >= crypto_pwhash_OPSLIMIT_MIN &&
         hash.passes <= MostPasses && hash.memory_kib * 1024 >= crypto_pwhash_MEMLIMIT_MIN &&
         hash.memory_kib <= MostMemoryKib && hash.result_bytes >= crypto_pwhash_BYTES_MIN;
}

// Runs `hash` on a thread of its own, so that an end request or a break still ends the program
// while it works; the thread owns what it uses. Error 7 when it cannot get a thread.
template <typename Job>
void RunHash(const std::shared_ptr<Job>& job) {
  bool finished = false;
  try {
    finished = RunBreakable([job] { job->Run(); });
  } catch (const std::system_error&) {
    RaiseError(ErrorNumber::OutOfMemory);
  }
  if (!finished) BreakProgram();
}

// One derivation of a typed entry with a stored hash's costs and salt.
struct Derivation {
  std::string upper;
  StoredHash stored;
  std::array<unsigned char, MostResultBytes> result{};
  int status = -1;
  void Run() {
    status = crypto_pwhash(result.data(), stored.result_bytes, upper.data(), upper.size(),
                           stored.salt.data(), stored.passes, stored.memory_kib * 1024,
                           crypto_pwhash_ALG_ARGON2ID13);
    WipeText(upper);
  }
  ~Derivation() { sodium_memzero(result.data(), result.size()); }
};

// A new hash text with the program's costs.
struct NewHash {
  std::string upper;
  std::array<char, crypto_pwhash_STRBYTES> text{};
  int status = -1;
  void Run() {
    status = crypto_pwhash_str_alg(text.data(), upper.data(), upper.size(), HashPasses,
                                   HashMemoryBytes, crypto_pwhash_ALG_ARGON2ID13);
    WipeText(upper);
  }
};

}  // namespace

std::string HashPassword(std::string_view typed) {
  if (typed.empty()) return {};
  InitSodium();
  auto job = std::make_shared<NewHash>();
  job->upper = Capitals(typed);
  RunHash(job);
  if (job->status != 0) RaiseError(ErrorNumber::OutOfMemory);
  return job->text.data();
}

bool PasswordCheckable(std::string_view stored) {
  if (stored.empty()) return true;
  std::optional<StoredHash> hash = Decode(stored);
  return hash && WithinBounds(*hash);
}

bool PasswordMatches(std::string_view entry, std::string_view stored) {
  if (stored.empty()) return entry.empty();
  std::optional<StoredHash> hash = Decode(stored);
  if (!hash || !WithinBounds(*hash)) return false;
  InitSodium();
  auto job = std::make_shared<Derivation>();
  job->upper = Capitals(entry);
  job->stored = *hash;
  RunHash(job);
  // With every cost checked above, the derivation fails only when it cannot get its memory:
  // that is never a wrong password.
  if (job->status != 0) RaiseError(ErrorNumber::OutOfMemory);
  return sodium_memcmp(job->result.data(), hash->result.data(), hash->result_bytes) == 0;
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
