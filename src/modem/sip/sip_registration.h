#pragma once
// The account's registration at its registrar, on libre's SIP stack, and the keep-alives that
// hold a NAT's binding open. Runs on the line's loop thread alone.
//
// A refused password is never tried again: a 401 or 407 that answers the digest just sent
// (same realm, no stale=true) ends the registration, as does a 403. Any other failure is
// tried again after 30 s, doubling to 30 min, or after the registrar's Retry-After.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "modem/sip/re_holder.h"
#include "modem/sip/retry_delay.h"
#include "modem/sip_line.h"

// libre's TLS is OpenSSL's; its header shows the context only to a build that says so.
#define USE_OPENSSL 1
extern "C" {
#include <re.h>
}

namespace quennick {

// Sends a CRLF keep-alive (RFC 5626's ping, which a UDP peer simply drops) to one peer every
// interval, until stopped; every packet that leaves keeps the NAT's binding toward it open.
class SipKeepAlive {
 public:
  SipKeepAlive() { tmr_init(&timer_); }
  SipKeepAlive(const SipKeepAlive&) = delete;
  SipKeepAlive& operator=(const SipKeepAlive&) = delete;
  ~SipKeepAlive() { Stop(); }
  // Every `interval_ms` from now on; a running keep-alive starts afresh.
  void Start(struct sip* sip, enum sip_transp transport, const struct sa& peer,
             std::uint64_t interval_ms);
  void Stop() { tmr_cancel(&timer_); }
  bool Running() const { return tmr_isrunning(&timer_); }

 private:
  static void OnTimer(void* arg);
  struct sip* sip_ = nullptr;
  enum sip_transp transport_ = SIP_TRANSP_UDP;
  std::uint64_t interval_ms_ = 0;
  struct sa peer_ {};
  struct tmr timer_ {};
};

// The keep-alive interval: at most 25 s on UDP, whose NAT bindings last about 30 s; 90 s on
// TCP and TLS, inside RFC 5626's 120 s.
std::uint32_t KeepAliveMs(enum sip_transp transport);

// The keep-alive interval after a registrar's 2xx to REGISTER: the one its Flow-Timer asks
// for (FlowTimerKeepAliveMs), else KeepAliveMs(transport).
std::uint64_t GrantedKeepAliveMs(const struct sip_msg* answer, enum sip_transp transport);

// The address that a peer saw a request come from, by the Via of its response (received and
// rport, RFC 3581); false when the Via says nothing of it.
bool ViaSourceAddress(const struct sip_msg* msg, struct sa* address);

class SipRegistration {
 public:
  using Report = std::function<void(Registration state, int code)>;

  SipRegistration(struct sip* sip, Report report) : sip_(sip), report_(std::move(report)) {
    tmr_init(&retry_);
  }
  SipRegistration(const SipRegistration&) = delete;
  SipRegistration& operator=(const SipRegistration&) = delete;
  // Drops what is pending and sends nothing more.
  ~SipRegistration();

  // Registers `aor` at `registrar` through `route` (empty, or the outbound proxy) for
  // `expires_s`, with the contact user `user`; false when the first REGISTER cannot be made.
  bool Start(const std::string& registrar, const std::string& aor,
             const std::vector<std::string>& route, std::uint32_t expires_s,
             const std::string& user, sip_auth_h* auth_handler, void* auth_arg);
  // Removes the binding in the background; nothing is reported after it.
  void Unregister();

  // The registrar's view of this side, from its last answer: the address its requests come
  // from and the transport; false before any answer.
  bool PublicAddress(struct sa* address, enum sip_transp* transport) const;

 private:
  int Send();
  void Retry(std::uint32_t delay_s, Registration state, int code);
  std::string ContactUri(const struct sa& address) const;
  static int OnSend(enum sip_transp transport, const struct sa* source, const struct sa* peer,
                    struct mbuf* mb, void* arg);
  static void OnResponse(int err, const struct sip_msg* msg, void* arg);
  static void OnRetry(void* arg);
  void Granted(const struct sip_msg* msg);

  struct sip* sip_;
  Report report_;
  std::string user_;
  std::uint32_t expires_s_ = 0;
  ReHolder<struct sip_dialog> dialog_;
  ReHolder<struct sip_auth> auth_;
  struct sip_request* request_ = nullptr;  // pending; libre clears it when it completes
  struct tmr retry_ {};
  SipKeepAlive keep_alive_;
  int failures_ = 0;
  int answers_ = 0;  // the digest answers of this attempt
  bool stopped_ = false;
  bool public_known_ = false;
  struct sa public_ {};
  enum sip_transp transport_ = SIP_TRANSP_UDP;
  std::string contact_;      // the contact that the last REGISTER bound
  std::string old_contact_;  // one to remove with the next REGISTER, when the address moved
};

}  // namespace quennick
