#pragma once
// The SIP line on libre and librem, baresip's own libraries: SIP sessions, SDP, RTP, RTCP and
// G.711.
// libre's loop runs on a thread of each open line; the program thread posts its commands to it
// and reads the call state back under a lock. No libre type leaves this back end.
#include "modem/sip_line.h"

namespace quennick {

SipBackEnd& LibreSip();

}  // namespace quennick
