/*
 * Takes SIP URIs apart by searching for their separators, and keeps no state between calls.
 * WithEscapedUser isolates the user part and passes it to EscapedUriUser, which works byte by
 * byte; UriHost is independent of both.
 */
#include "modem/sip_uri.h"

#include <algorithm>
#include <cctype>

namespace quennick {
namespace {

bool IsHex(char c) {
  return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

// unreserved and user-unreserved of RFC 3261's grammar.
bool StandsInUser(char c) {
  if (std::isalnum(static_cast<unsigned char>(c)) != 0) return true;
  constexpr std::string_view Allowed = "-_.!~*'()&=+$,;?/";
  return Allowed.find(c) != std::string_view::npos;
}

}  // namespace

std::string UriHost(std::string_view uri) {
  std::string_view rest = uri;
  // Without a ":" find gives npos, and npos + 1 wraps to 0, so nothing is removed.
  rest.remove_prefix(std::min(rest.size(), rest.find(':') + 1));
  // Parameters are cut off before the "@" is looked for, so that one inside them does not pass for
  // the end of a user part.
  std::size_t end = rest.find_first_of(";?");
  rest = rest.substr(0, end);
  if (std::size_t at = rest.find('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (!rest.empty() && rest.front() == '[') {
    std::size_t close = rest.find(']');
    // In "[::1]" close is 4, so 3 characters from index 1 give "::1".
    return std::string(rest.substr(1, close == std::string_view::npos ? close : close - 1));
  }
  return std::string(rest.substr(0, rest.find(':')));
}

std::string EscapedUriUser(std::string_view user) {
  constexpr char Hex[] = "0123456789ABCDEF";
  std::string escaped;
  for (std::size_t i = 0; i < user.size(); ++i) {
    char c = user[i];
    // Two hex digits must follow: a final "%2" becomes "%252", while "%23" stays, so escaping
    // twice changes nothing more.
    bool written_escape =
        c == '%' && i + 2 < user.size() && IsHex(user[i + 1]) && IsHex(user[i + 2]);
    if (StandsInUser(c) || written_escape) {
      escaped += c;
      continue;
    }
    auto byte = static_cast<unsigned char>(c);
    escaped += '%';
    escaped += Hex[byte >> 4];
    escaped += Hex[byte & 0xf];
  }
  return escaped;
}

std::string WithEscapedUser(std::string_view uri) {
  std::size_t scheme_end = uri.find(':');
  if (scheme_end == std::string_view::npos) return std::string(uri);
  std::string_view rest = uri.substr(scheme_end + 1);
  std::size_t at = rest.find('@');
  // A "@" after the parameters begin belongs to a parameter, not to a user part.
  if (at == std::string_view::npos || rest.find_first_of(";?") < at) return std::string(uri);
  std::string_view user = rest.substr(0, at);
  std::size_t password = user.find(':');
  // Taken with its ":" before user is shortened: "sip:#31:pw@host" becomes "sip:%2331:pw@host".
  std::string_view kept = password == std::string_view::npos ? "" : user.substr(password);
  user = user.substr(0, password);
  return std::string(uri.substr(0, scheme_end + 1)) + EscapedUriUser(user) + std::string(kept) +
         std::string(rest.substr(at));
}

}  // namespace quennick
