#pragma once
// The far end's SRTP key from its SDP "a=crypto" attribute (RFC 4568, SDES). A pure parser:
// text in, key bytes out.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quennick {

// The one suite that the SIP line offers and takes.
inline constexpr std::string_view SrtpSuiteName = "AES_CM_128_HMAC_SHA1_80";
inline constexpr std::size_t SrtpKeyBytes = 30;  // a 16-byte master key and a 14-byte salt

using SrtpKey = std::array<std::uint8_t, SrtpKeyBytes>;

// The master key and salt of an attribute value "TAG SUITE inline:KEY[|LIFETIME][|MKI:LENGTH]
// [SESSION-PARAMS]": TAG a number of 1 to 9 digits, SUITE SrtpSuiteName, KEY the base64 of
// exactly SrtpKeyBytes bytes; the lifetime, the MKI and session parameters are not looked at.
// std::nullopt for anything else. The caller wipes the key when it has used it.
std::optional<SrtpKey> ParseSdesCrypto(std::string_view value);

}  // namespace quennick
