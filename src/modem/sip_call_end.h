#pragma once
// Why a call ended, from the final SIP status that the far end or a proxy answered it with.
#include <span>

#include "modem/sip_line.h"

namespace quennick {

struct SipCodeEnd {
  int sip_code;
  CallEnd end;
};

// The codes that have a call end of their own; every other final failure is Refused.
std::span<const SipCodeEnd> SipCodeEnds();

// The call end of a final failure status (300 to 699).
CallEnd CallEndOf(int sip_code);

}  // namespace quennick
