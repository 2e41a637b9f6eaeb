#pragma once
// The parts of a SIP URI that the SIP line needs on its own: the host that its transport goes
// to, and a user part escaped as a Request-URI must carry it. Pure: text in, text out.
#include <string>
#include <string_view>

namespace quennick {

// The host of a sip: or sips: URI, without the user, the port, the parameters or the brackets
// of an IPv6 address: "sip:bank@[::1]:5060;transport=tcp" gives "::1". Empty when there is none.
std::string UriHost(std::string_view uri);

// `user` as the user part of a SIP URI (RFC 3261, 25.1): letters, digits and the characters
// that it allows there kept, each other byte as "%" and two capital hex digits ("#" as "%23"),
// and an escape already written ("%23") kept as it is.
std::string EscapedUriUser(std::string_view user);

// `uri` with its user part, up to a ":" of a password, escaped by EscapedUriUser; the rest as
// it stands.
std::string WithEscapedUser(std::string_view uri);

}  // namespace quennick
