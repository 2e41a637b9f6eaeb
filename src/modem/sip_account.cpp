/*
 * Turns the text of a SIP account, or of a target to call, into checked parts, and reads the
 * account's file with checks on its type, owner, mode and length. SplitUri does the common work:
 * the account line, its outbound proxy and a call target all go through it, and a malformed piece
 * comes back as std::nullopt, which refuses the whole text. ReadSipAccountFile opens and checks
 * the file before it reads, then hands one trimmed line to ParseSipAccount. The password moves
 * from a buffer that is wiped on return into SecretText, which holds it in libsodium's memory.
 */
#include "modem/sip_account.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <new>

namespace quennick {
namespace {

char Lower(char c) {
  // std::tolower is undefined for a negative value other than EOF, which a plain char above 0x7f
  // may be, hence the cast first.
  return static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
}

bool SameLetters(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

bool StartsWithLetters(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && SameLetters(text.substr(0, prefix.size()), prefix);
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// Characters that never stand in a URI written in a settings field: blanks, controls, and
// the brackets and quotes that delimit one in an account line.
bool IsUriCharacter(char c) {
  auto u = static_cast<unsigned char>(c);
  // The comparison is on the unsigned value, so bytes from 0x7f up, UTF-8 among them, are refused
  // along with blanks and controls.
  return u > ' ' && u < 0x7f && c != '<' && c != '>' && c != '"';
}

std::optional<unsigned> Number(std::string_view text, unsigned largest) {
  // Six digits at most keep the sum below from overflowing: 999999 is the largest it can reach.
  // Leading zeros count toward the six.
  if (text.empty() || text.size() > 6) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > largest) return std::nullopt;
  return value;
}

bool IsHost(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    // "[]" is too short to hold an address, and a bracket left open is refused here too.
    if (host.size() < 3 || host.back() != ']') return false;
    for (char c : host.substr(1, host.size() - 2)) {
      if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
    }
    return true;
  }
  for (char c : host) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
  }
  return host.front() != '.' && host.front() != '-';
}

// The parts of a sip: or sips: URI.
struct UriParts {
  // All four are views into the text given to SplitUri, so that text must outlive them.
  std::string_view user;    // empty when there is no "@"
  std::string_view host;    // with the brackets of an IPv6 address
  std::string_view port;    // digits, or empty
  std::string_view params;  // from the first ";" or "?" on, or empty
};

std::optional<UriParts> SplitUri(std::string_view uri) {
  // The scheme's length doubles as the number of characters to skip; 0 means neither scheme is
  // there.
  std::size_t scheme = StartsWithLetters(uri, "sip:") ? 4 : StartsWithLetters(uri, "sips:") ? 5 : 0;
  if (scheme == 0) return std::nullopt;
  for (char c : uri) {
    if (!IsUriCharacter(c)) return std::nullopt;
  }
  std::string_view rest = uri.substr(scheme);
  UriParts parts;
  std::size_t at = rest.find('@');
  std::size_t first_param = rest.find_first_of(";?");
  // An "@" after the first ";" or "?" belongs to a parameter: "sip:host;x=a@b" has the host "host"
  // and no user.
  if (at != std::string_view::npos && (first_param == std::string_view::npos || at < first_param)) {
    parts.user = rest.substr(0, at);
    if (parts.user.empty()) return std::nullopt;
    rest.remove_prefix(at + 1);
  }
  // Searched again, because cutting off the user has shifted every position in the rest.
  std::size_t end = rest.find_first_of(";?");
  std::string_view host_port = rest.substr(0, end);
  parts.params = end == std::string_view::npos ? std::string_view() : rest.substr(end);
  std::size_t colon = host_port.rfind(':');
  std::size_t bracket = host_port.rfind(']');
  // Only a colon after the closing bracket starts a port. In "[::1]:5060" the last colon is at 5
  // and the bracket at 4, so the port is 5060; in "[::1]" the last colon is at 2, inside the
  // brackets, and there is none.
  if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
    parts.port = host_port.substr(colon + 1);
    host_port = host_port.substr(0, colon);
    std::optional<unsigned> port = Number(parts.port, 65535);
    // A colon with nothing after it ends here as well, since Number refuses an empty text.
    if (!port || *port == 0) return std::nullopt;
  }
  if (!IsHost(host_port)) return std::nullopt;
  parts.host = host_port;
  return parts;
}

// The value of `name` among ";name=value" parameters, or std::nullopt.
std::optional<std::string_view> UriParameter(std::string_view params, std::string_view name) {
  while (!params.empty()) {
    // Each pass starts on a separator and drops it. For ";lr;transport=tls" the first pass
    // compares "lr", the second starts at ";transport=tls" and returns "tls".
    params.remove_prefix(1);
    std::size_t end = params.find_first_of(";?");
    std::string_view param = params.substr(0, end);
    std::size_t equals = param.find('=');
    if (SameLetters(param.substr(0, equals), name)) {
      // A name without "=" gives an empty value, not std::nullopt: a bare ";transport" counts as
      // present, and TransportNamed then refuses it.
      return equals == std::string_view::npos ? std::string_view() : param.substr(equals + 1);
    }
    if (end == std::string_view::npos) break;
    params.remove_prefix(end);
  }
  return std::nullopt;
}

std::optional<SipTransport> TransportNamed(std::string_view name) {
  if (SameLetters(name, "udp")) return SipTransport::Udp;
  if (SameLetters(name, "tcp")) return SipTransport::Tcp;
  if (SameLetters(name, "tls")) return SipTransport::Tls;
  return std::nullopt;
}

// The scheme in its usual lower case, so that "SIP:" and "sip:" read the same.
std::string_view SchemeOf(std::string_view uri) {
  // Whatever is not sips: is taken for sip:, so callers must have checked that the text has one of
  // the two schemes.
  return StartsWithLetters(uri, "sips:") ? "sips:" : "sip:";
}

}  // namespace

SecretText& SecretText::operator=(const SecretText& other) {
  // Assign wipes the old bytes before it copies, so assigning a text to itself would read memory
  // already freed.
  if (this != &other) Assign(other.Text());
  return *this;
}

void SecretText::Assign(std::string_view text) {
  Wipe();
  if (text.empty()) return;
  // sodium_malloc needs the library initialised first. sodium_init gives 1 when that was done
  // before, so only a negative result is a failure.
  static const bool ready = sodium_init() >= 0;
  if (!ready) throw std::bad_alloc();
  data_ = static_cast<char*>(sodium_malloc(text.size() + 1));
  if (data_ == nullptr) throw std::bad_alloc();
  std::memcpy(data_, text.data(), text.size());
  data_[text.size()] = '\0';
  size_ = text.size();
}

void SecretText::Wipe() {
  // sodium_free zeroes the bytes before it lets them go.
  if (data_ != nullptr) sodium_free(data_);
  // Cleared so that a second Wipe, such as the destructor's after an explicit one, frees nothing
  // twice.
  data_ = nullptr;
  size_ = 0;
}

std::optional<std::string> SipTargetUri(std::string_view text) {
  std::string uri;
  if (StartsWithLetters(text, "sip:") || StartsWithLetters(text, "sips:")) {
    // Only the scheme changes case: "SIPS:user@Domain" becomes "sips:user@Domain".
    uri = std::string(SchemeOf(text)) + std::string(text.substr(text.find(':') + 1));
  } else {
    uri = "sip:" + std::string(text);
  }
  if (!SplitUri(uri)) return std::nullopt;
  return uri;
}

std::optional<SipAccount> ParseSipAccount(std::string_view line) {
  line = Trimmed(line);
  std::size_t open = line.find('<');
  std::size_t close = line.find('>');
  // Anything before the "<", such as a display name, is passed over.
  if (open == std::string_view::npos || close == std::string_view::npos || close < open)
    return std::nullopt;
  std::string_view uri = line.substr(open + 1, close - open - 1);
  std::optional<UriParts> parts = SplitUri(uri);
  if (!parts || parts->user.empty()) return std::nullopt;

  SipAccount account;
  account.present = true;
  std::string_view user = parts->user;
  // A password written into the address ("user:secret@domain") is not kept in it.
  std::size_t user_colon = user.find(':');
  if (user_colon != std::string_view::npos) {
    account.password = SecretText(user.substr(user_colon + 1));
    user = user.substr(0, user_colon);
  }
  // Checked again after the cut: "sip::secret@domain" passed the test above with the user part
  // ":secret", but leaves no user name.
  if (user.empty()) return std::nullopt;
  account.user = user;
  account.domain = parts->host;
  if (!parts->port.empty()) {
    // Appended piece by piece: GCC 12 misreads ":" + std::string as an overlapping copy.
    account.domain += ':';
    account.domain += parts->port;
  }
  // Rebuilt from the parts, which leaves out the password and the URI's parameters.
  account.address = std::string(SchemeOf(uri)) + account.user + "@" + account.domain;
  account.auth_user = account.user;
  // The transport may be set several times and the last one stands: the scheme first, then the
  // URI's own parameter, then the outbound proxy's and "transport" in the order the line has them.
  if (StartsWithLetters(uri, "sips:")) account.transport = SipTransport::Tls;
  if (std::optional<std::string_view> transport = UriParameter(parts->params, "transport")) {
    std::optional<SipTransport> kind = TransportNamed(*transport);
    if (!kind) return std::nullopt;
    account.transport = *kind;
  }

  // The parameters after the address: ";name=value", a value in double quotes when it holds
  // a semicolon of its own.
  std::string_view rest = line.substr(close + 1);
  while (!rest.empty()) {
    rest = Trimmed(rest);
    if (rest.empty()) break;
    // Each pass must begin at a semicolon, so stray text after the address or after a closing
    // quote refuses the line.
    if (rest.front() != ';') return std::nullopt;
    rest.remove_prefix(1);
    // Whichever comes first decides: a ";" before any "=" means a name without a value.
    std::size_t equals = rest.find_first_of("=;");
    std::string_view name = Trimmed(rest.substr(0, equals));
    std::string_view value;
    if (equals != std::string_view::npos && rest[equals] == '=') {
      rest.remove_prefix(equals + 1);
      if (!rest.empty() && rest.front() == '"') {
        std::size_t quote = rest.find('"', 1);
        if (quote == std::string_view::npos) return std::nullopt;
        value = rest.substr(1, quote - 1);
        rest.remove_prefix(quote + 1);
      } else {
        // Without quotes the value stops at the first semicolon: in
        // outbound=sip:proxy;transport=tls the proxy is "sip:proxy", and "transport" is read as a
        // parameter of the line on the next pass.
        std::size_t end = rest.find(';');
        value = Trimmed(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
      }
    } else {
      rest.remove_prefix(equals == std::string_view::npos ? rest.size() : equals);
    }
    if (SameLetters(name, "auth_user")) {
      account.auth_user = value;
    } else if (SameLetters(name, "auth_pass")) {
      // Replaces a password taken from the address, even when the value is empty.
      account.password = SecretText(value);
    } else if (SameLetters(name, "outbound") || SameLetters(name, "outbound1")) {
      std::optional<UriParts> proxy = SplitUri(value);
      if (!proxy) return std::nullopt;
      account.outbound = value;
      if (std::optional<std::string_view> transport = UriParameter(proxy->params, "transport")) {
        std::optional<SipTransport> kind = TransportNamed(*transport);
        if (!kind) return std::nullopt;
        account.transport = *kind;
      }
    } else if (SameLetters(name, "transport")) {
      std::optional<SipTransport> kind = TransportNamed(value);
      if (!kind) return std::nullopt;
      account.transport = *kind;
    } else if (SameLetters(name, "regint")) {
      std::optional<unsigned> seconds = Number(value, 604800);
      // A number above the limit refuses the whole line; it is not cut down to the limit.
      if (!seconds) return std::nullopt;
      account.register_s = *seconds;
    } else if (SameLetters(name, "mediaenc")) {
      if (SameLetters(value, "srtp")) {
        account.media = MediaEncryption::Srtp;
      } else if (SameLetters(value, "srtp-mand") || SameLetters(value, "srtp-mandf")) {
        account.media = MediaEncryption::SrtpMandatory;
      } else {
        return std::nullopt;
      }
    }
  }
  return account;
}

std::string SipAccountPath() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  std::string base;
  // An unset, empty or relative XDG_CONFIG_HOME is passed over in favour of HOME, so the path
  // never depends on the working directory.
  if (config != nullptr && config[0] == '/') {
    base = config;
  } else {
    const char* home = std::getenv("HOME");
    base = std::string(home ? home : "") + "/.config";
  }
  return base + "/quennick/sip-account";
}

AccountFile ReadSipAccountFile(const std::string& path) {
  AccountFile result;
  // O_NOFOLLOW makes the open fail when the path's last part is a symbolic link. O_NONBLOCK keeps
  // it from waiting for a writer on a FIFO, which the S_ISREG test then refuses.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    // Kept at once, because the lstat below may overwrite errno.
    int error = errno;
    // ELOOP can also come from too many links among the folders, so lstat confirms that the path
    // itself is a link.
    struct stat link {};
    if (error == ENOENT) {
      result.state = AccountFileState::Absent;
    } else if (error == ELOOP && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      result.state = AccountFileState::SymbolicLink;
    } else {
      result.state = AccountFileState::Unreadable;
    }
    return result;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    result.state = AccountFileState::Unreadable;
    return result;
  }
  // Checked on the file opened, so that nothing can be swapped in between.
  if (status.st_uid != ::geteuid() || (status.st_mode & (S_IRWXG | S_IRWXO)) != 0) {
    ::close(fd);
    // When both the owner and the mode are wrong, the owner is what gets reported.
    result.state = status.st_uid != ::geteuid() ? AccountFileState::OtherOwner
                                                : AccountFileState::OpenToOthers;
    return result;
  }
  // One byte more than the longest file: a file that fills it is too long.
  std::string buffer(LongestSipAccountFile + 1, '\0');
  // The file holds the password: its bytes go once the line is parsed.
  struct Wiper {
    // A reference to the buffer, which is never resized, so every return from here on, the one for
    // a file too long included, wipes all of its bytes.
    std::string& text;
    ~Wiper() { sodium_memzero(text.data(), text.size()); }
  } wiper{buffer};
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    // A read may bring fewer bytes than asked for, so it is repeated until the end of the file or
    // a full buffer.
    ssize_t count = ::read(fd, buffer.data() + filled, buffer.size() - filled);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    filled += static_cast<std::size_t>(count);
  }
  ::close(fd);
  // With room for 4097 bytes, a file of exactly 4096 passes, and one more byte shows that the file
  // is too long.
  if (filled > LongestSipAccountFile) {
    result.state = AccountFileState::TooLong;
    return result;
  }
  std::string_view text(buffer.data(), filled);
  // Stands unless a line parses, so an empty file or one of comments alone is Malformed too.
  result.state = AccountFileState::Malformed;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.empty() || line.front() == '#') continue;
    if (std::optional<SipAccount> account = ParseSipAccount(line)) {
      // SecretText has no move of its own, so the password is copied into fresh guarded memory,
      // and the parsed account wipes its copy as it goes out of scope.
      result.account = std::move(*account);
      result.state = AccountFileState::Usable;
    }
    break;
  }
  return result;
}

}  // namespace quennick
