#include "modem/sip_line.h"

namespace quennick {
namespace {

// The null back end: no line can be opened.
class NoSip : public SipBackEnd {
 public:
  SipOpening Open(const SipAccount&, std::function<void()>) override {
    return {nullptr, ErrorNumber::DeviceUnavailable};
  }
};

NoSip no_sip;
SipBackEnd* sip_back_end = &no_sip;

}  // namespace

void UseSip(SipBackEnd* back_end) {
  sip_back_end = back_end ? back_end : &no_sip;
}

SipBackEnd& Sip() {
  return *sip_back_end;
}

}  // namespace quennick
