/*
 * Reads the value from left to right by narrowing one view, so the secret is decoded only after
 * tag, suite and key method have matched.
 */
#include "modem/sdes_crypto.h"

#include <sodium.h>

namespace quennick {

std::optional<SrtpKey> ParseSdesCrypto(std::string_view value) {
  std::size_t tag_end = value.find(' ');
  std::string_view tag = value.substr(0, tag_end);
  if (tag.empty() || tag.size() > 9 || tag_end == std::string_view::npos) return std::nullopt;
  for (char c : tag) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  std::string_view rest = value.substr(tag_end + 1);
  std::size_t suite_end = rest.find(' ');
  if (suite_end == std::string_view::npos || rest.substr(0, suite_end) != SrtpSuiteName)
    return std::nullopt;
  rest = rest.substr(suite_end + 1);
  constexpr std::string_view Inline = "inline:";
  if (!rest.starts_with(Inline)) return std::nullopt;
  rest.remove_prefix(Inline.size());
  // Without a delimiter the find gives npos, and the key runs to the end of the value.
  std::string_view key = rest.substr(0, rest.find_first_of("|; "));
  SrtpKey bytes{};
  std::size_t length = 0;
  const char* end = nullptr;
  // Given `end`, sodium stops at a foreign character without failing, so `end` must be compared;
  // 30 bytes take exactly 40 characters.
  if (sodium_base642bin(bytes.data(), bytes.size(), key.data(), key.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != key.data() + key.size() || length != SrtpKeyBytes) {
    // A failed decode may already have written part of the key.
    sodium_memzero(bytes.data(), bytes.size());
    return std::nullopt;
  }
  return bytes;
}

}  // namespace quennick
