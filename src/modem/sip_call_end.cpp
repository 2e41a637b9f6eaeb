#include "modem/sip_call_end.h"

namespace quennick {
namespace {

// clang-format off
constexpr SipCodeEnd CodeEnds[] = {
    {404, CallEnd::NotFound},     // Not Found
    {408, CallEnd::NoAnswer},     // Request Timeout: no final answer came from the far end
    {480, CallEnd::NoAnswer},     // Temporarily Unavailable
    {484, CallEnd::NotFound},     // Address Incomplete
    {486, CallEnd::Busy},         // Busy Here
    {600, CallEnd::Busy},         // Busy Everywhere
    {603, CallEnd::Declined},     // Decline
    {604, CallEnd::NotFound},     // Does Not Exist Anywhere
};
// clang-format on

}  // namespace

std::span<const SipCodeEnd> SipCodeEnds() {
  return CodeEnds;
}

CallEnd CallEndOf(int sip_code) {
  for (const SipCodeEnd& entry : CodeEnds) {
    if (entry.sip_code == sip_code) return entry.end;
  }
  return CallEnd::Refused;
}

}  // namespace quennick
