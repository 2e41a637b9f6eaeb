// The SIP line's pure parts: the call end of each final status, the far end's SRTP key from
// its a=crypto attribute, the host of a URI and the escaped user part of a Request-URI.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

#include "modem/sdes_crypto.h"
#include "modem/sip_call_end.h"
#include "modem/sip_uri.h"

namespace quennick {
namespace {

// Feeds tables of inputs to functions that turn one value into another, with no line or network
// behind them. Each test stands alone and shares no state with the others; its table puts the
// malformed and borderline inputs beside the plain ones. The status test also goes the other way,
// from the program's own table back to the cases.
TEST(SipCallEnd, EachCodeEndsTheCallItsOwnWay) {
  struct EndCase {
    int sip_code;
    CallEnd end;
  };
  // clang-format off
  const EndCase cases[] = {
      {404, CallEnd::NotFound}, {484, CallEnd::NotFound}, {604, CallEnd::NotFound},
      {486, CallEnd::Busy},     {600, CallEnd::Busy},
      {603, CallEnd::Declined},
      {408, CallEnd::NoAnswer}, {480, CallEnd::NoAnswer},
      // Everything else is a refusal that shows its code.
      {403, CallEnd::Refused},  {488, CallEnd::Refused},  {500, CallEnd::Refused},
      {503, CallEnd::Refused},  {401, CallEnd::Refused},  {302, CallEnd::Refused},
      {699, CallEnd::Refused},
  };
  // clang-format on
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.sip_code);
    EXPECT_EQ(CallEndOf(c.sip_code), c.end);
  }
  // Every row of the table is among the cases above.
  for (const SipCodeEnd& row : SipCodeEnds()) {
    SCOPED_TRACE(row.sip_code);
    // Code and end must both match one case, so a row added to SipCodeEnds() fails here until a
    // case names it. The loop above alone would not notice the new row.
    bool covered = false;
    for (const EndCase& c : cases)
      covered = covered || (c.sip_code == row.sip_code && c.end == row.end);
    EXPECT_TRUE(covered);
  }
}

// The key's 30 bytes make exactly 40 base64 characters without padding, and the wrong-length rows
// play on that: 36 characters and a padded group give 28 bytes, 40 characters and 4 more give 33.
// The "!" replaces the 40th character, so the length stays right and the alphabet alone is wrong.
TEST(SdesCrypto, TheFarEndsKeyOrNothing) {
  // 30 bytes 0x00 0x01 ... 0x1d in base64.
  const std::string key = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwd";
  struct CryptoCase {
    std::string_view name;
    std::string value;
    bool taken;
  };
  // clang-format off
  const CryptoCase cases[] = {
      {"baresip's answer",                 "1 AES_CM_128_HMAC_SHA1_80 inline:" + key, true},
      {"with a lifetime and an MKI",       "1 AES_CM_128_HMAC_SHA1_80 inline:" + key + "|2^20|1:4", true},
      {"with session parameters",          "12 AES_CM_128_HMAC_SHA1_80 inline:" + key + " KDR=1", true},
      {"another suite",                    "1 AES_CM_128_HMAC_SHA1_32 inline:" + key, false},
      {"AES-256",                          "1 AES_256_CM_HMAC_SHA1_80 inline:" + key, false},
      {"a key of 28 bytes",                "1 AES_CM_128_HMAC_SHA1_80 inline:" + key.substr(0, 36) + "HA==", false},
      {"a key of 33 bytes",                "1 AES_CM_128_HMAC_SHA1_80 inline:" + key + "AAAA", false},
      {"not base64",                       "1 AES_CM_128_HMAC_SHA1_80 inline:" + key.substr(0, 39) + "!", false},
      {"no inline: method",                "1 AES_CM_128_HMAC_SHA1_80 " + key, false},
      {"inline: somewhere later",          "1 AES_CM_128_HMAC_SHA1_80 x inline:" + key, false},
      {"no tag",                           "AES_CM_128_HMAC_SHA1_80 inline:" + key, false},
      {"a tag that is no number",          "a AES_CM_128_HMAC_SHA1_80 inline:" + key, false},
      {"a tag of ten digits",              "1234567890 AES_CM_128_HMAC_SHA1_80 inline:" + key, false},
      {"a suite's name as the prefix",     "1 AES_CM_128_HMAC_SHA1_80X inline:" + key, false},
      {"the suite alone",                  "1 AES_CM_128_HMAC_SHA1_80", false},
      {"empty",                            "", false},
  };
  // clang-format on
  for (const CryptoCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + ": " + c.value);
    std::optional<SrtpKey> parsed = ParseSdesCrypto(c.value);
    EXPECT_EQ(parsed.has_value(), c.taken);
    if (parsed) {
      // Byte i holds i, so a shifted, swapped or dropped byte shows at its own index.
      for (std::size_t i = 0; i < SrtpKeyBytes; ++i) EXPECT_EQ((*parsed)[i], i);
    }
  }
}

// The user ends at an "@" that comes before the parameters and headers: in "sip:host?subject=x@y"
// the "@" belongs to a header, and the host is "host". An IPv6 address loses its brackets, and the
// colons inside them start no port; an unclosed bracket gives the rest of the text. Input with no
// host gives an empty string.
TEST(SipUri, TheHostThatTheTransportGoesTo) {
  struct HostCase {
    std::string_view uri;
    std::string host;
  };
  // clang-format off
  const HostCase cases[] = {
      {"sip:bank@example.org",                    "example.org"},
      {"sip:bank@example.org:5062",               "example.org"},
      {"sips:bank@example.org;transport=tls",     "example.org"},
      {"sip:example.org",                         "example.org"},
      {"sip:proxy.example.org;lr",                "proxy.example.org"},
      {"sip:bank@127.0.0.1:5060",                 "127.0.0.1"},
      {"sip:bank@[::1]:5060;transport=tcp",       "::1"},
      {"sip:[2001:db8::5]",                       "2001:db8::5"},
      {"sip:[::1",                                "::1"},
      {"sip:a:secret@host",                       "host"},
      {"sip:host?subject=x@y",                    "host"},
      {"sip:",                                    ""},
      {"",                                        ""},
  };
  // clang-format on
  for (const HostCase& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(UriHost(c.uri), c.host);
  }
}

// A "%" with two hex digits after it stays, so escaping a second time changes nothing: "#" gives
// "%23", and "%23" gives itself. "%2" is too short for an escape, so its "%" becomes "%25". The
// byte 0xff must come out as two digits, "%FF", also where char is signed.
TEST(SipUri, AUserPartIsEscapedAsARequestUriCarriesIt) {
  struct EscapeCase {
    std::string_view text;
    std::string escaped;
  };
  // clang-format off
  const EscapeCase users[] = {
      {"5551234",          "5551234"},
      {"*31#0800",         "*31%230800"},
      {"+442079460018",    "+442079460018"},
      {"#",                "%23"},
      {"a b",              "a%20b"},
      {"%23",              "%23"},          // written escaped already
      {"%2",               "%252"},         // a "%" that is no escape
      {"50%",              "50%25"},
      {"@:<>\"",           "%40%3A%3C%3E%22"},
      {"\x7f\xff",         "%7F%FF"},
      {"-_.!~*'()&=+$,;?/", "-_.!~*'()&=+$,;?/"},
      {"",                 ""},
  };
  // In a whole URI just the user is escaped. The password is split off first, or the ":" in
  // "a#b:pass" would become "%3A". An "@" after a ";" marks no user, so "sip:host;user=a#b@c"
  // stays as it is.
  const EscapeCase uris[] = {
      {"sip:*31#0800@bank.example.org",          "sip:*31%230800@bank.example.org"},
      {"sips:1#2@host:5061;transport=tls",       "sips:1%232@host:5061;transport=tls"},
      {"sip:a#b:pass@host",                      "sip:a%23b:pass@host"},
      {"sip:host;user=a#b@c",                    "sip:host;user=a#b@c"},
      {"sip:bank.example.org",                   "sip:bank.example.org"},
      {"",                                       ""},
  };
  // clang-format on
  for (const EscapeCase& c : users) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(EscapedUriUser(c.text), c.escaped);
  }
  for (const EscapeCase& c : uris) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(WithEscapedUser(c.text), c.escaped);
  }
}

}  // namespace
}  // namespace quennick
