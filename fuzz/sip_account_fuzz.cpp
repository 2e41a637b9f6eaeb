// The SIP account line and the SIP port's URIs on any text: the parsers never crash, and what
// they accept holds together: an address of record with a user and a host, a URI that the port
// takes again unchanged.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "modem/port_spec.h"
#include "modem/sip_account.h"

using namespace quennick;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  if (std::optional<SipAccount> account = ParseSipAccount(text)) {
    if (!account->present || account->user.empty() || account->domain.empty()) std::abort();
    if (!account->address.starts_with("sip:") && !account->address.starts_with("sips:"))
      std::abort();
    if (!SipTargetUri(account->address)) std::abort();
  }
  if (std::optional<std::string> uri = SipTargetUri(text)) {
    if (SipTargetUri(*uri) != uri) std::abort();
    PortSpec spec = ParsePortSpec("SIP:" + *uri);
    if (spec.error || spec.kind != ChannelKind::Sip || spec.device != *uri) std::abort();
  }
  return 0;
}
