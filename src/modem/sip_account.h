#pragma once
// The SIP account and the addresses of the SIP port. The account is one line in the format of
// baresip's accounts file, which its users already write:
//   <sip:user@domain;transport=tls>;auth_pass=secret;outbound="sip:proxy;transport=tls"
// Pure parsers: text in, record out; reading the file and its permissions is
// ReadSipAccountFile's affair.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quennick {

// A text that wipes its bytes when it changes or goes: the account's password. Its bytes live in
// libsodium's guarded memory, locked out of swap and left out of core dumps.
class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string_view text) { Assign(text); }
  SecretText(const SecretText& other) { Assign(other.Text()); }
  SecretText& operator=(const SecretText& other);
  ~SecretText() { Wipe(); }
  std::string_view Text() const { return {data_ != nullptr ? data_ : "", size_}; }
  bool Empty() const { return size_ == 0; }
  // Overwrites every byte and leaves the text empty.
  void Wipe();

 private:
  void Assign(std::string_view text);
  char* data_ = nullptr;  // sodium_malloc'd, ended by a zero byte; nullptr when empty
  std::size_t size_ = 0;
};

enum class SipTransport { Udp, Tcp, Tls };

enum class MediaEncryption {
  None,
  Srtp,           // "srtp": offered, plain RTP taken when refused
  SrtpMandatory,  // "srtp-mand", "srtp-mandf": nothing but SRTP
};

struct SipAccount {
  bool present = false;   // false: no account, calls go straight to their URI
  std::string address;    // the address of record, "sip:user@domain[:port]"
  std::string user;       // its user part
  std::string domain;     // its host part, with the port when one is given
  std::string auth_user;  // "auth_user", else the user part
  SecretText password;    // "auth_pass"
  std::string outbound;   // "outbound": the proxy every request goes through, or empty
  SipTransport transport = SipTransport::Udp;
  MediaEncryption media = MediaEncryption::None;  // "mediaenc"
  unsigned register_s = 3600;                     // "regint": 0 registers nothing
};

// Parses one account line; std::nullopt when it is not one (no <sip:...> address, an
// unknown transport or media encryption, a malformed number). Unknown parameters are ignored,
// as baresip ignores those of its modules that are not loaded.
std::optional<SipAccount> ParseSipAccount(std::string_view line);

// The URI that "SIP:" + `text` calls: `text` itself when it is a sip: or sips: URI, or
// "sip:" + `text` for a bare "user@host"; std::nullopt when it is malformed (no host, a bad
// port, blanks or control characters).
std::optional<std::string> SipTargetUri(std::string_view text);

// Where the account line lives: $XDG_CONFIG_HOME/quennick/sip-account, or
// ~/.config/quennick/sip-account.
std::string SipAccountPath();

enum class AccountFileState {
  Absent,
  Usable,
  OpenToOthers,  // its mode lets others read or write it
  OtherOwner,    // another user owns it
  SymbolicLink,  // the path is a symbolic link, which could lead anywhere
  TooLong,       // longer than LongestSipAccountFile: refused whole, never cut
  Unreadable,
  Malformed,
};

inline constexpr std::size_t LongestSipAccountFile = 4096;  // bytes

struct AccountFile {
  AccountFileState state = AccountFileState::Absent;
  SipAccount account;  // when Usable
};

// Reads the account file at `path`, afresh at every call: refused when it is a symbolic link,
// when another user owns it, when anyone but its owner may read or write it (as ssh refuses a
// private key), and when it is longer than LongestSipAccountFile; the first line that is not
// blank or a "#" comment is the account.
AccountFile ReadSipAccountFile(const std::string& path);

}  // namespace quennick
