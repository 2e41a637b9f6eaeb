// The SIP line's pure parsers on any text: the a=crypto attribute, the host of a URI and the
// escaping of a user part never crash; a key is taken only from the one suite, a host is a part
// of the URI, and an escaped user part holds only what a Request-URI allows and stays as it is
// when escaped again.
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "modem/sdes_crypto.h"
#include "modem/sip_uri.h"

using namespace quennick;

namespace {

bool OnlyUriUserCharacters(std::string_view user) {
  for (std::size_t i = 0; i < user.size(); ++i) {
    char c = user[i];
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) continue;
    if (std::string_view("-_.!~*'()&=+$,;?/").find(c) != std::string_view::npos) continue;
    if (c != '%' || i + 2 >= user.size() ||
        !std::isxdigit(static_cast<unsigned char>(user[i + 1])) ||
        !std::isxdigit(static_cast<unsigned char>(user[i + 2])))
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (std::optional<SrtpKey> key = ParseSdesCrypto(text)) {
    if (text.find(std::string(" ") + std::string(SrtpSuiteName) + " inline:") ==
        std::string_view::npos)
      std::abort();
  }
  std::string host = UriHost(text);
  if (text.find(host) == std::string_view::npos) std::abort();
  std::string user = EscapedUriUser(text);
  if (!OnlyUriUserCharacters(user) || EscapedUriUser(user) != user) std::abort();
  std::string uri = WithEscapedUser(text);
  if (WithEscapedUser(uri) != uri) std::abort();
  return 0;
}
