#include "modem/sip/sip_registration.h"

#include <string_view>

#include "modem/sip/flow_timer.h"

namespace quennick {
namespace {

// The digest answers of one attempt: the first challenge's, and two for stale nonces.
constexpr int AnswerLimit = 3;
// Refreshed when nine tenths of the granted time have passed, as baresip does.
constexpr std::uint32_t RefreshPerMille = 900;
constexpr std::uint32_t UdpKeepAliveMs = 20000;
constexpr std::uint32_t StreamKeepAliveMs = 90000;

// The granted expiry of the contact `uri` in one Contact header of the registrar's answer.
struct GrantSearch {
  const std::string* uri;
  std::uint32_t expires_s;
  bool found;
};

bool OnContact(const struct sip_hdr* header, const struct sip_msg*, void* arg) {
  auto* search = static_cast<GrantSearch*>(arg);
  struct sip_addr contact;
  if (sip_addr_decode(&contact, &header->val) != 0) return false;
  if (pl_strcmp(&contact.auri, search->uri->c_str()) != 0) return false;
  struct pl value;
  if (msg_param_decode(&contact.params, "expires", &value) != 0) return false;
  search->expires_s = pl_u32(&value);
  search->found = true;
  return true;
}

}  // namespace

std::uint32_t KeepAliveMs(enum sip_transp transport) {
  return transport == SIP_TRANSP_UDP ? UdpKeepAliveMs : StreamKeepAliveMs;
}

std::uint64_t GrantedKeepAliveMs(const struct sip_msg* answer, enum sip_transp transport) {
  const struct sip_hdr* flow_timer =
      answer != nullptr ? sip_msg_hdr(answer, SIP_HDR_FLOW_TIMER) : nullptr;
  if (flow_timer == nullptr) return KeepAliveMs(transport);
  return FlowTimerKeepAliveMs(std::string_view(flow_timer->val.p, flow_timer->val.l),
                              KeepAliveMs(transport));
}

bool ViaSourceAddress(const struct sip_msg* msg, struct sa* address) {
  if (msg == nullptr) return false;
  struct pl received;
  struct pl rport;
  bool has_received = msg_param_decode(&msg->via.params, "received", &received) == 0;
  bool has_rport = msg_param_decode(&msg->via.params, "rport", &rport) == 0 && pl_isset(&rport);
  if (!has_received && !has_rport) return false;
  struct sa seen = msg->via.addr;
  if (has_received && sa_set(&seen, &received, sa_port(&msg->via.addr)) != 0) return false;
  if (has_rport) sa_set_port(&seen, static_cast<uint16_t>(pl_u32(&rport)));
  if (sa_port(&seen) == 0) return false;
  *address = seen;
  return true;
}

void SipKeepAlive::Start(struct sip* sip, enum sip_transp transport, const struct sa& peer,
                         std::uint64_t interval_ms) {
  sip_ = sip;
  transport_ = transport;
  interval_ms_ = interval_ms;
  peer_ = peer;
  tmr_start(&timer_, interval_ms_, &SipKeepAlive::OnTimer, this);
}

void SipKeepAlive::OnTimer(void* arg) {
  auto* self = static_cast<SipKeepAlive*>(arg);
  ReHolder<struct mbuf> ping(mbuf_alloc(4));
  if (ping && mbuf_write_str(ping.Get(), "\r\n\r\n") == 0) {
    mbuf_set_pos(ping.Get(), 0);
    // A connection that has gone is made again toward the peer; a failure shows in the next
    // request, which the keep-alive need not wait for.
    (void)sip_send(self->sip_, nullptr, self->transport_, &self->peer_, ping.Get());
  }
  tmr_start(&self->timer_, self->interval_ms_, &SipKeepAlive::OnTimer, self);
}

SipRegistration::~SipRegistration() {
  stopped_ = true;
  tmr_cancel(&retry_);
  // A pending request is cancelled by its release, its handlers never called again.
  if (request_ != nullptr) mem_deref(request_);
}

bool SipRegistration::Start(const std::string& registrar, const std::string& aor,
                            const std::vector<std::string>& route, std::uint32_t expires_s,
                            const std::string& user, sip_auth_h* auth_handler, void* auth_arg) {
  std::vector<const char*> routes;
  for (const std::string& hop : route) routes.push_back(hop.c_str());
  user_ = user;
  expires_s_ = expires_s;
  if (sip_dialog_alloc(dialog_.Out(), registrar.c_str(), aor.c_str(), nullptr, aor.c_str(),
                       routes.data(), static_cast<uint32_t>(routes.size())) != 0)
    return false;
  if (sip_auth_alloc(auth_.Out(), auth_handler, auth_arg, false) != 0) return false;
  report_(Registration::Registering, 0);
  return Send() == 0;
}

void SipRegistration::Unregister() {
  if (stopped_) return;
  stopped_ = true;
  tmr_cancel(&retry_);
  keep_alive_.Stop();
  if (request_ != nullptr) mem_deref(request_);
  request_ = nullptr;
  if (contact_.empty()) return;
  // Sent without a handler: the stack keeps it until answered, or until sip_close ends it.
  (void)sip_drequestf(nullptr, sip_, true, "REGISTER", dialog_.Get(), 0, auth_.Get(), nullptr,
                      nullptr, nullptr,
                      "Contact: <%s>;expires=0\r\n"
                      "Expires: 0\r\n"
                      "Content-Length: 0\r\n"
                      "\r\n",
                      contact_.c_str());
}

bool SipRegistration::PublicAddress(struct sa* address, enum sip_transp* transport) const {
  if (!public_known_) return false;
  *address = public_;
  *transport = transport_;
  return true;
}

int SipRegistration::Send() {
  return sip_drequestf(&request_, sip_, true, "REGISTER", dialog_.Get(), 0, auth_.Get(),
                       &SipRegistration::OnSend, &SipRegistration::OnResponse, this,
                       "Content-Length: 0\r\n"
                       "\r\n");
}

std::string SipRegistration::ContactUri(const struct sa& address) const {
  char text[256];
  if (re_snprintf(text, sizeof text, "sip:%s@%J%s", user_.c_str(), &address,
                  sip_transp_param(transport_)) < 0)
    return {};
  return text;
}

// The Contact goes in as the request leaves, when its transport and source are known: the
// address that the registrar saw, once it has said so, else the local one.
int SipRegistration::OnSend(enum sip_transp transport, const struct sa* source, const struct sa*,
                            struct mbuf* mb, void* arg) {
  auto* self = static_cast<SipRegistration*>(arg);
  if (transport != self->transport_) self->public_known_ = false;
  self->transport_ = transport;
  std::string contact = self->ContactUri(self->public_known_ ? self->public_ : *source);
  if (!self->contact_.empty() && self->contact_ != contact && self->old_contact_.empty())
    self->old_contact_ = self->contact_;
  self->contact_ = contact;
  int err = mbuf_printf(mb, "Contact: <%s>;expires=%u\r\n", contact.c_str(), self->expires_s_);
  if (!self->old_contact_.empty())
    err |= mbuf_printf(mb, "Contact: <%s>;expires=0\r\n", self->old_contact_.c_str());
  return err;
}

void SipRegistration::OnResponse(int err, const struct sip_msg* msg, void* arg) {
  auto* self = static_cast<SipRegistration*>(arg);
  if (self->stopped_) return;
  if (err == 0 && msg != nullptr && msg->scode < 200) return;
  struct sa seen;
  bool moved = false;
  if (err == 0 && ViaSourceAddress(msg, &seen)) {
    moved = !self->public_known_ || !sa_cmp(&seen, &self->public_, SA_ALL);
    self->public_ = seen;
    self->public_known_ = true;
  }
  if (err != 0 || msg == nullptr) {
    self->Retry(RetryDelayS(++self->failures_, 0), Registration::Failed, 0);
    return;
  }
  if (msg->scode < 300) {
    if (moved && self->contact_ != self->ContactUri(self->public_)) {
      // The registrar sees another address than the Contact named: bind that one instead,
      // so that requests toward this side reach it through the NAT.
      if (self->Send() == 0) return;
    }
    self->old_contact_.clear();
    self->Granted(msg);
    return;
  }
  switch (msg->scode) {
    case 401:
    case 407: {
      // libre answers a realm it has answered before only when the nonce was stale; a server
      // that calls every nonce stale is answered only so often.
      if (sip_auth_authenticate(self->auth_.Get(), msg) == 0 && ++self->answers_ <= AnswerLimit) {
        if (self->Send() == 0) return;
      }
      self->stopped_ = true;
      self->report_(Registration::Refused, msg->scode);
      return;
    }
    case 403:
      self->stopped_ = true;
      self->report_(Registration::Refused, msg->scode);
      return;
    case 423: {
      const struct sip_hdr* least = sip_msg_hdr(msg, SIP_HDR_MIN_EXPIRES);
      std::uint32_t asked = least != nullptr ? pl_u32(&least->val) : 0;
      if (asked > self->expires_s_) {
        self->expires_s_ = asked;
        if (self->Send() == 0) return;
      }
      break;
    }
    default:
      break;
  }
  const struct sip_hdr* retry_after = sip_msg_hdr(msg, SIP_HDR_RETRY_AFTER);
  std::uint32_t after_s = retry_after != nullptr ? pl_u32(&retry_after->val) : 0;
  self->Retry(RetryDelayS(++self->failures_, after_s), Registration::Failed, msg->scode);
}

void SipRegistration::Granted(const struct sip_msg* msg) {
  GrantSearch search{&contact_, expires_s_, false};
  sip_msg_hdr_apply(msg, true, SIP_HDR_CONTACT, &OnContact, &search);
  std::uint32_t granted_s = search.found              ? search.expires_s
                            : pl_isset(&msg->expires) ? pl_u32(&msg->expires)
                                                      : expires_s_;
  failures_ = 0;
  answers_ = 0;
  tmr_start(&retry_, std::max<std::uint64_t>(1000, std::uint64_t{granted_s} * RefreshPerMille),
            &SipRegistration::OnRetry, this);
  keep_alive_.Start(sip_, transport_, msg->src, GrantedKeepAliveMs(msg, transport_));
  report_(Registration::Registered, 0);
}

void SipRegistration::Retry(std::uint32_t delay_s, Registration state, int code) {
  keep_alive_.Stop();
  tmr_start(&retry_, std::uint64_t{delay_s} * 1000, &SipRegistration::OnRetry, this);
  report_(state, code);
}

void SipRegistration::OnRetry(void* arg) {
  auto* self = static_cast<SipRegistration*>(arg);
  // Each refresh or new attempt answers its challenge afresh.
  sip_auth_reset(self->auth_.Get());
  self->answers_ = 0;
  if (self->Send() != 0) self->Retry(RetryDelayS(++self->failures_, 0), Registration::Failed, 0);
}

}  // namespace quennick
