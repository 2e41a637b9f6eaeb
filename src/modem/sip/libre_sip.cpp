#include "modem/sip/libre_sip.h"

#include <netdb.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "modem/hayes_reader.h"
#include "modem/sdes_crypto.h"
#include "modem/sip/quiet_answer.h"
#include "modem/sip/re_holder.h"
#include "modem/sip_call_end.h"
#include "modem/sip_uri.h"
#include "modem/telephone_events.h"
#include "sound/call_audio.h"
#include "sound/synthesis.h"

// libre's TLS is OpenSSL's; its header shows the context only to a build that says so.
#define USE_OPENSSL 1
extern "C" {
#include <re.h>
#include <rem.h>
}

#include "modem/sip/sip_registration.h"

// libre hashes "user:realm:password" for a digest answer by formatting it with md5_printf into
// a heap buffer that it frees unwiped. This definition, which libre's calls (through its PLT)
// reach in place of its own, does the same and wipes the buffer before letting it go.
extern "C" int md5_printf(uint8_t* md, const char* fmt, ...) {
  struct mbuf mb;
  mbuf_init(&mb);
  // Room for any user, realm and password at once: a buffer that grew would leave its old
  // copy behind.
  int err = mbuf_resize(&mb, 4096);
  if (err == 0) {
    va_list ap;
    va_start(ap, fmt);
    err = mbuf_vprintf(&mb, fmt, ap);
    va_end(ap);
  }
  if (err == 0) md5(mb.buf, mb.end, md);
  if (mb.buf != nullptr) sodium_memzero(mb.buf, mb.size);
  mbuf_reset(&mb);
  return err;
}

namespace quennick {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds WatchdogLimit{5000};
// Once the far end has sent RTCP, its reports count as signs of life too, so that a far end that
// stops RTP in a silence keeps the call: three report intervals of 5 s, so that one lost report,
// or reports spaced as RFC 3550's randomised interval allows, do not end it.
constexpr std::chrono::milliseconds RtcpWatchdogLimit{15000};
constexpr std::chrono::milliseconds WatchdogPeriod{500};
// The lead of plain audio before the first touch tone: far ends start their decoders only on
// the first packets.
constexpr std::int64_t AudioLeadSamples = CallAudioRate / 2;
constexpr std::uint16_t LowestRtpPort = 16384;
constexpr std::uint16_t HighestRtpPort = 32767;
constexpr int InBandLoudness = 2;
// The audio offered in each packet: 20 ms, what providers and most phones expect. A far end's
// own a=ptime from 10 to 60 ms is followed. Touch-tone packets keep their own 20 ms.
constexpr int OfferedPacketMs = 20;
constexpr int ShortestPacketMs = 10;
constexpr int LongestPacketMs = 60;
constexpr int LongestFrameSamples = LongestPacketMs * CallAudioRate / 1000;
constexpr const char* TelephoneEventPt = "101";
constexpr int SrtpLayer = 20;  // below RTP, above the socket
// The methods that a call takes from the far end, announced in the INVITE and the answers to
// OPTIONS.
constexpr const char* AllowedMethods = "INVITE, ACK, BYE, CANCEL, OPTIONS, UPDATE";

enum Command { DialCommand = 1, StepsCommand, HangUpCommand, StopCommand };

// How long a command is offered again to a queue that refuses it (its pipe full).
constexpr std::chrono::milliseconds PostLimit{1000};
constexpr std::chrono::milliseconds PostRetry{5};
// The stack below the loop's timer handlers that is wiped after a call: more than libre's
// deepest path, a digest computed while a reply is read.
constexpr std::size_t StackWipeBytes = 64 * 1024;

// A password that libre keeps for its digest answers, wiped when libre lets it go.
char* SecretCopy(std::string_view text) {
  auto* copy = static_cast<char*>(mem_alloc(text.size() + 1, [](void* data) {
    auto* bytes = static_cast<char*>(data);
    sodium_memzero(bytes, std::strlen(bytes));
  }));
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

// The addresses that the system resolver (/etc/hosts, DNS, whatever nsswitch.conf names) gives
// `host`, IPv4 first and otherwise in its order; none for an unknown name. Debian's /etc/hosts
// names localhost ::1 before 127.0.0.1, and the resolver puts ::1 first: a PBX on such a name
// that listens on IPv4 alone would never answer, since the line tries only the first address.
std::vector<struct sa> SystemAddresses(const std::string& host, uint16_t port) {
  std::vector<struct sa> found;
  struct addrinfo hints {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_DGRAM;
  struct addrinfo* list = nullptr;
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &list) != 0) return found;
  for (const struct addrinfo* entry = list; entry != nullptr; entry = entry->ai_next) {
    struct sa address;
    if (sa_set_sa(&address, entry->ai_addr) != 0) continue;
    sa_set_port(&address, port);
    found.push_back(address);
  }
  ::freeaddrinfo(list);
  std::stable_partition(found.begin(), found.end(),
                        [](const struct sa& address) { return sa_af(&address) == AF_INET; });
  return found;
}

// The address of this machine that packets toward `host` leave from: the one that a
// connected datagram socket is given. A name is looked up by the system resolver; one that it
// does not know leaves from the machine's default address.
bool LocalAddressToward(const std::string& host, struct sa* local) {
  struct sa target;
  if (sa_set_str(&target, host.c_str(), 5060) != 0) {
    std::vector<struct sa> known = SystemAddresses(host, 5060);
    if (known.empty()) return net_default_source_addr_get(AF_INET, local) == 0;
    target = known.front();
  }
  int fd = ::socket(sa_af(&target), SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  bool ok = ::connect(fd, &target.u.sa, target.len) == 0;
  sa_init(local, sa_af(&target));
  local->len = sizeof local->u;
  ok = ok && ::getsockname(fd, &local->u.sa, &local->len) == 0;
  ::close(fd);
  if (ok) sa_set_port(local, 0);
  return ok;
}

class LibreLine final : public SipLine {
 public:
  LibreLine(const SipAccount& account, std::function<void()> changed)
      : account_(account), changed_(std::move(changed)) {}

  // Starts the loop's thread; false when libre could not be set up.
  bool Start() {
    std::promise<bool> ready;
    std::future<bool> started = ready.get_future();
    thread_ = std::thread([this, &ready] { Run(ready); });
    if (started.get()) return true;
    thread_.join();
    return false;
  }

  ~LibreLine() override {
    if (thread_.joinable()) {
      // The loop ends only by this command: it is offered until the queue takes it.
      while (!Post(StopCommand, nullptr)) {
      }
      thread_.join();
    }
  }

  void Dial(const CallRequest& request) override {
    {
      std::lock_guard lock(mutex_);
      // A new call; the registration goes on as it was.
      ++status_.call;
      status_.state = CallState::Calling;
      status_.end = CallEnd::None;
      status_.sip_code = 0;
      steps_.clear();
      steps_left_ms_ = 0;
      steps_queued_ = 0;
      steps_gone_ = 0;
      tones_queued_ = 0;
      tones_gone_ = 0;
    }
    auto* posted = new CallRequest(request);
    if (!Post(DialCommand, posted)) {
      delete posted;
      std::lock_guard lock(mutex_);
      status_.state = CallState::Ended;
      status_.end = CallEnd::Refused;
    }
  }

  void Queue(const DialStep& step) override {
    {
      std::lock_guard lock(mutex_);
      steps_.push_back(step);
      steps_left_ms_ += step.duration_ms;
      ++steps_queued_;
      if (step.digit != 0) ++tones_queued_;
    }
    // A refused wake-up loses nothing: the next audio frame's tick takes the steps.
    (void)Post(StepsCommand, nullptr);
  }

  void HangUp() override {
    {
      std::lock_guard lock(mutex_);
      if (status_.state == CallState::Ended || status_.state == CallState::Idle) return;
      status_.state = CallState::Ended;
      status_.end = CallEnd::HungUpHere;
      steps_.clear();
    }
    while (!Post(HangUpCommand, nullptr)) {
    }
  }

  CallStatus Status() override {
    std::lock_guard lock(mutex_);
    return status_;
  }

  int StepsLeftMs() override {
    std::lock_guard lock(mutex_);
    if (status_.state != CallState::Connected) return 0;
    auto planned =
        std::chrono::duration_cast<std::chrono::milliseconds>(planned_until_ - Clock::now());
    return std::max<int>(0, static_cast<int>(planned.count())) + steps_left_ms_;
  }

  StepsProgress Steps() override {
    std::lock_guard lock(mutex_);
    if (status_.state != CallState::Connected) return {};
    return {steps_gone_ >= steps_queued_, static_cast<int>(tones_queued_ - tones_gone_)};
  }

 private:
  // Posts a command to the loop's thread; false when its queue refused it for PostLimit.
  bool Post(int id, void* data) {
    Clock::time_point limit = Clock::now() + PostLimit;
    while (mqueue_push(mqueue_.Get(), id, data) != 0) {
      if (Clock::now() >= limit) return false;
      std::this_thread::sleep_for(PostRetry);
    }
    return true;
  }

  // --- the loop's thread ---

  // libre's loop, on this thread's own state (re_thread_init), as baresip runs its receivers;
  // the open learns from the loop's first timer that it runs, and of its failure otherwise.
  void Run(std::promise<bool>& ready) {
    if (re_thread_init() != 0) {
      ready.set_value(false);
      return;
    }
    if (SetUp()) {
      ready_ = &ready;
      tmr_start(
          &started_, 0,
          [](void* arg) {
            auto* self = static_cast<LibreLine*>(arg);
            self->ready_->set_value(true);
            self->ready_ = nullptr;
          },
          this);
      (void)re_main(nullptr);
      tmr_cancel(&started_);
    }
    if (ready_ != nullptr) ready_->set_value(false);
    ready_ = nullptr;
    TearDown();
    WipeStack();
    re_thread_close();
  }

  // Zeroes the stack below the caller's frame, where libre's digest left the password.
  static void WipeStack() {
    volatile unsigned char area[StackWipeBytes];
    sodium_memzero(const_cast<unsigned char*>(area), sizeof area);
  }

  bool SetUp() {
    if (mqueue_alloc(mqueue_.Out(), &LibreLine::OnCommand, this) != 0) return false;
    struct sa servers[4];
    uint32_t server_count = 4;
    char domain[64] = "";
    if (dns_srv_get(domain, sizeof domain, servers, &server_count) != 0) server_count = 0;
    // Without a resolver address (no network at all) the system resolver alone serves.
    if (dnsc_alloc(dns_.Out(), nullptr, servers, server_count) != 0 &&
        dnsc_alloc(dns_.Out(), nullptr, nullptr, 0) != 0)
      return false;
    token_ = new LoopToken{this};
    if (sip_alloc(&sip_, dns_.Get(), 32, 32, 32, "Quennick", &LibreLine::OnSipExit, token_) != 0)
      return false;
    if (sipsess_listen(sessions_.Out(), sip_, 32, &LibreLine::OnIncoming, this) != 0) return false;
    if (sip_listen(dialog_requests_.Out(), sip_, true, &LibreLine::OnDialogRequest, this) != 0)
      return false;
    tmr_init(&tick_);
    tmr_init(&ring_timer_);
    tmr_init(&reply_timer_);
    tmr_init(&watchdog_);
    tmr_init(&stop_timer_);
    tmr_init(&started_);
    tmr_init(&stack_wipe_);
    return Register();
  }

  // Registers the account, when it asks for it, and keeps it registered while the line is open.
  bool Register() {
    if (!account_.present || account_.register_s == 0) return true;
    const std::string& via = account_.outbound.empty() ? account_.address : account_.outbound;
    if (!AddTransport(via)) return false;
    std::string registrar =
        (account_.address.starts_with("sips:") ? "sips:" : "sip:") + account_.domain;
    if (account_.outbound.empty()) registrar = OnTransport(registrar);
    std::string outbound = OnTransport(account_.outbound);
    std::vector<const char*> route;
    if (!account_.outbound.empty()) route.push_back(outbound.c_str());
    std::vector<std::string> hops;
    if (!account_.outbound.empty()) {
      hops.push_back(outbound);
    } else if (std::string known = SystemRoute(registrar); !known.empty()) {
      hops.push_back(known);
    }
    registration_ = std::make_unique<SipRegistration>(
        sip_, [this](Registration state, int code) { ReportRegistration(state, code); });
    return registration_->Start(registrar, account_.address, hops, account_.register_s, "quennick",
                                &LibreLine::OnAuth, this);
  }

  void ReportRegistration(Registration registration, int code) {
    {
      std::lock_guard lock(mutex_);
      TlsFailure tls = registration == Registration::Failed ? tls_failure_ : TlsFailure::None;
      if (status_.registration == registration && status_.registration_code == code &&
          status_.tls_failure == tls)
        return;
      status_.registration = registration;
      status_.registration_code = code;
      status_.tls_failure = tls;
    }
    changed_();
  }

  // A loose route to the address that the system resolver gives the host of `uri`, for a URI
  // whose port is given (where RFC 3263 asks for the host's addresses alone, which the system
  // resolver finds in /etc/hosts and DNS alike) or, with `any_port`, for one that DNS did not
  // resolve; empty for an address literal or an unknown name.
  std::string SystemRoute(const std::string& uri, bool any_port = false) const {
    struct uri parsed;
    struct pl text;
    pl_set_str(&text, uri.c_str());
    if (uri_decode(&parsed, &text) != 0) return {};
    struct sa literal;
    if (sa_set(&literal, &parsed.host, 0) == 0) return {};
    if (parsed.port == 0 && !any_port) return {};
    struct pl transport;
    bool tls = WantsTls(uri);
    bool tcp = msg_param_decode(&parsed.params, "transport", &transport) == 0 &&
               pl_strcasecmp(&transport, "tcp") == 0;
    uint16_t port = parsed.port != 0 ? parsed.port : tls ? 5061 : 5060;
    std::vector<struct sa> known = SystemAddresses(std::string(parsed.host.p, parsed.host.l), port);
    if (known.empty()) return {};
    char route[128];
    if (re_snprintf(route, sizeof route, "sip:%J;lr%s", &known.front(),
                    tls   ? ";transport=tls"
                    : tcp ? ";transport=tcp"
                          : "") < 0)
      return {};
    return route;
  }

  void TearDown() {
    registration_.reset();
    call_keep_alive_.Stop();
    tmr_cancel(&stack_wipe_);
    EndMedia();
    tmr_cancel(&ring_timer_);
    tmr_cancel(&reply_timer_);
    tmr_cancel(&stop_timer_);
    session_.Reset();
    dialog_requests_.Reset();
    sessions_.Reset();
    if (sip_ != nullptr && !closing_) {
      sip_close(sip_, true);
      mem_deref(sip_);
    } else if (sip_ != nullptr) {
      // What is still pending goes now; the stack is ours again once its exit has come.
      sip_close(sip_, true);
      if (exited_) mem_deref(sip_);
    }
    sip_ = nullptr;
    if (token_ != nullptr) {
      // A stack that has not exited yet may still call with its token after this line is
      // gone: the token stays, pointing nowhere.
      if (exited_ || !closing_) {
        delete token_;
      } else {
        token_->line = nullptr;
      }
      token_ = nullptr;
    }
    dns_.Reset();
    tls_.Reset();
    mqueue_.Reset();
    account_.password.Wipe();
    call_password_.Wipe();
  }

  static void OnCommand(int id, void* data, void* arg) {
    auto* self = static_cast<LibreLine*>(arg);
    switch (id) {
      case DialCommand: {
        std::unique_ptr<CallRequest> request(static_cast<CallRequest*>(data));
        self->PlaceCall(*request);
        break;
      }
      case StepsCommand:
        if (self->media_running_) self->Tick();
        break;
      case HangUpCommand:
        self->EndCall();
        break;
      case StopCommand:
        self->Stop();
        break;
      default:
        break;
    }
  }

  // Sets the status of the call being placed under the lock, then tells the channel.
  void Report(CallState state, CallEnd end = CallEnd::None, int code = 0) {
    {
      std::lock_guard lock(mutex_);
      // A hang-up from here has already ended the call, and a newer dial has replaced it:
      // nothing the far end says of it changes that.
      if (status_.state == CallState::Ended || status_.call != placing_call_) return;
      status_.state = state;
      status_.end = end;
      status_.sip_code = code;
      status_.tls_failure = state == CallState::Ended ? tls_failure_ : TlsFailure::None;
      // A refused certificate ends the call as a failure, whatever the connection said.
      if (status_.tls_failure != TlsFailure::None) status_.end = CallEnd::Refused;
      if (state == CallState::Ended) steps_.clear();
    }
    changed_();
  }

  // The transports toward the host of `uri` (the proxy, the registrar or the far end): UDP,
  // TCP, and TLS that checks the server's certificate against the host's name.
  bool AddTransport(const std::string& uri) {
    if (transport_added_) return true;
    std::string host = UriHost(uri);
    struct sa local;
    if (!LocalAddressToward(host, &local)) return false;
    if (sip_transp_add(sip_, SIP_TRANSP_UDP, &local) != 0) return false;
    if (sip_transp_add(sip_, SIP_TRANSP_TCP, &local) != 0) return false;
    if (WantsTls(uri)) {
      if (tls_alloc(tls_.Out(), TLS_METHOD_SSLV23, nullptr, nullptr) != 0) return false;
      if (!VerifyServer(host)) return false;
      if (sip_transp_add(sip_, SIP_TRANSP_TLS, &local, tls_.Get()) != 0) return false;
    }
    local_ = local;
    transport_added_ = true;
    return true;
  }

  // TLS when the account asks for it or the URI does (sips:, transport=tls).
  bool WantsTls(const std::string& uri) const {
    return account_.transport == SipTransport::Tls || uri.starts_with("sips:") ||
           uri.find(";transport=tls") != std::string::npos;
  }

  // libre's TLS takes any certificate; the context is made to take only one that a trusted
  // authority (the system's, or SSL_CERT_FILE's) issued for `host`, and to name a host name
  // (never an address, RFC 6066) in its ClientHello.
  bool VerifyServer(const std::string& host) {
    SSL_CTX* context = tls_openssl_context(tls_.Get());
    if (context == nullptr || SSL_CTX_set_default_verify_paths(context) != 1) return false;
    SSL_CTX_set_app_data(context, this);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, &LibreLine::OnVerify);
    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(context);
    struct sa literal;
    if (sa_set_str(&literal, host.c_str(), 0) == 0)
      return X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
    tls_name_ = host;
    SSL_CTX_set_info_callback(context, &LibreLine::OnTlsInfo);
    return X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) == 1;
  }

  static LibreLine* LineOf(const SSL* ssl) {
    return static_cast<LibreLine*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(ssl)));
  }

  // libre makes its client connections itself: the server name goes in as each handshake
  // starts, before its ClientHello is written.
  static void OnTlsInfo(const SSL* ssl, int where, int) {
    if ((where & SSL_CB_HANDSHAKE_START) == 0 || SSL_is_server(ssl)) return;
    LibreLine* self = LineOf(ssl);
    if (self != nullptr && SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name) == nullptr)
      SSL_set_tlsext_host_name(const_cast<SSL*>(ssl), self->tls_name_.c_str());
  }

  // Keeps OpenSSL's verdict and remembers why a certificate was refused.
  static int OnVerify(int ok, X509_STORE_CTX* store) {
    if (ok == 1) return 1;
    auto* ssl =
        static_cast<SSL*>(X509_STORE_CTX_get_ex_data(store, SSL_get_ex_data_X509_STORE_CTX_idx()));
    LibreLine* self = ssl != nullptr ? LineOf(ssl) : nullptr;
    if (self == nullptr) return 0;
    switch (X509_STORE_CTX_get_error(store)) {
      case X509_V_ERR_CERT_HAS_EXPIRED:
      case X509_V_ERR_CERT_NOT_YET_VALID:
        self->tls_failure_ = TlsFailure::Expired;
        break;
      case X509_V_ERR_HOSTNAME_MISMATCH:
      case X509_V_ERR_IP_ADDRESS_MISMATCH:
        self->tls_failure_ = TlsFailure::OtherName;
        break;
      default:
        self->tls_failure_ = TlsFailure::Untrusted;
        break;
    }
    return 0;
  }

  // `uri` with ";transport=tls" when the account wants TLS and the URI does not say so itself.
  std::string OnTransport(const std::string& uri) const {
    if (uri.empty() || account_.transport == SipTransport::Udp || uri.starts_with("sips:") ||
        uri.find(";transport=") != std::string::npos)
      return uri;
    return uri + (account_.transport == SipTransport::Tls ? ";transport=tls" : ";transport=tcp");
  }

  void PlaceCall(const CallRequest& request) {
    EndCall();
    int call;
    {
      std::lock_guard lock(mutex_);
      call = status_.call;
      if (status_.state != CallState::Calling) return;  // hung up again before it left
    }
    placing_call_ = call;
    reply_seen_ = false;
    tls_failure_ = TlsFailure::None;
    resolved_retry_ = false;
    call_request_ = request;
    call_password_ = request.password;
    const std::string& via = account_.outbound.empty() ? request.target : account_.outbound;
    if (!AddTransport(via) || !OpenMedia() || !SendInvite(request)) {
      EndMedia();
      Report(CallState::Ended, CallEnd::Refused, 0);
      return;
    }
    tmr_start(&ring_timer_, static_cast<uint64_t>(request.ring_limit.count()),
              &LibreLine::OnRingLimit, this);
    tmr_start(&reply_timer_, static_cast<uint64_t>(request.reply_limit.count()),
              &LibreLine::OnReplyLimit, this);
    StartMedia();
  }

  // The call's RTP and RTCP sockets and its SDP offer.
  bool OpenMedia() {
    MediaHandles& media = media_.emplace();
    rand_str(cname_, sizeof cname_);
    struct sa rtp_address = local_;
    sa_set_port(&rtp_address, 0);
    if (rtp_listen(media.rtp.Out(), IPPROTO_UDP, &rtp_address, LowestRtpPort, HighestRtpPort, true,
                   &LibreLine::OnRtp, &LibreLine::OnRtcp, this) != 0)
      return false;
    rtcp_set_srate(media.rtp.Get(), CallAudioRate, CallAudioRate);
    struct sa media_address = local_;
    struct sa seen;
    enum sip_transp transport;
    // Behind a NAT the far end is to send to the address the registrar saw, as the Contact says.
    if (registration_ && registration_->PublicAddress(&seen, &transport)) media_address = seen;
    if (sdp_session_alloc(media.sdp.Out(), &media_address) != 0) return false;
    // SRTP with keys in the SDP (RFC 4568), as the account asks: only SRTP when it is
    // mandatory, else offered beside plain RTP.
    const char* proto = account_.media == MediaEncryption::SrtpMandatory ? "RTP/SAVP" : "RTP/AVP";
    if (sdp_media_add(&sdp_media_, media.sdp.Get(), "audio", sa_port(rtp_local(media.rtp.Get())),
                      proto) != 0)
      return false;
    if (account_.media != MediaEncryption::None) {
      rand_bytes(local_key_, sizeof local_key_);
      char text[64];
      size_t length = sizeof text;
      if (base64_encode(local_key_, sizeof local_key_, text, &length) != 0) return false;
      if (sdp_media_set_lattr(sdp_media_, true, "crypto", "1 %s inline:%s", SrtpSuiteName.data(),
                              std::string(text, length).c_str()) != 0)
        return false;
    }
    if (sdp_media_set_lattr(sdp_media_, true, "ptime", "%d", OfferedPacketMs) != 0) return false;
    return sdp_format_add(nullptr, sdp_media_, false, "0", "PCMU", CallAudioRate, 1, nullptr,
                          nullptr, nullptr, false, nullptr) == 0 &&
           sdp_format_add(nullptr, sdp_media_, false, "8", "PCMA", CallAudioRate, 1, nullptr,
                          nullptr, nullptr, false, nullptr) == 0 &&
           sdp_format_add(nullptr, sdp_media_, false, TelephoneEventPt, "telephone-event",
                          CallAudioRate, 1, nullptr, nullptr, nullptr, false, "0-15") == 0;
  }

  bool SendInvite(const CallRequest& request) {
    ReHolder<struct mbuf> offer;
    if (sdp_encode(offer.Out(), media_->sdp.Get(), true) != 0) return false;
    std::string from = account_.present ? account_.address : "sip:quennick@" + LocalHost();
    std::string outbound = OnTransport(account_.outbound);
    std::string target = CallTarget(request);
    std::string known = SystemRoute(CallHop(request), resolved_retry_);
    std::vector<const char*> route;
    if (!known.empty()) route.push_back(known.c_str());
    if (!account_.outbound.empty()) route.push_back(outbound.c_str());
    std::string contact = ContactUser();
    int err = sipsess_connect(
        session_.Out(), sessions_.Get(), target.c_str(), nullptr, from.c_str(), contact.c_str(),
        route.data(), static_cast<uint32_t>(route.size()), "application/sdp", offer.Get(),
        &LibreLine::OnAuth, this, false, &LibreLine::OnOffer, &LibreLine::OnAnswer,
        &LibreLine::OnProgress, &LibreLine::OnEstablished, nullptr, nullptr, &LibreLine::OnClose,
        this, "Allow: %s\r\n", AllowedMethods);
    return err == 0;
  }

  std::string CallTarget(const CallRequest& request) const {
    return account_.present && account_.outbound.empty() ? OnTransport(request.target)
                                                         : request.target;
  }

  // The hop the INVITE goes to first: the proxy, or the target itself.
  std::string CallHop(const CallRequest& request) const {
    return account_.outbound.empty() ? CallTarget(request) : OnTransport(account_.outbound);
  }

  // The Contact of a call: the address that the registrar saw, behind a NAT, so that the far
  // end's BYE and re-INVITE come back through it; else libre's own from the local address.
  std::string ContactUser() const {
    struct sa seen;
    enum sip_transp transport;
    if (!registration_ || !registration_->PublicAddress(&seen, &transport)) return "quennick";
    char text[128];
    if (re_snprintf(text, sizeof text, "sip:quennick@%J%s", &seen, sip_transp_param(transport)) < 0)
      return "quennick";
    return text;
  }

  std::string LocalHost() const {
    char text[64] = "";
    sa_ntop(&local_, text, sizeof text);
    if (sa_af(&local_) != AF_INET6) return text;
    std::string host = "[";
    host.append(text).push_back(']');
    return host;
  }

  // Ends the call that is up, if any: libre sends BYE when it was answered, CANCEL while it
  // rings, and keeps the transaction going in the background.
  void EndCall() {
    tmr_cancel(&ring_timer_);
    tmr_cancel(&reply_timer_);
    EndMedia();
    session_.Reset();
    EndSecrets();
  }

  // The call's password goes, and with it the copies that libre's digest left on this
  // thread's stack, wiped from a timer where the stack below is all unused.
  void EndSecrets() {
    call_keep_alive_.Stop();
    call_password_.Wipe();
    call_request_.password.Wipe();
    tmr_start(
        &stack_wipe_, 0, [](void*) { WipeStack(); }, nullptr);
  }

  // Ends the call, then the loop once the BYE or CANCEL just sent has been answered, or once
  // HangUpLimit has passed.
  void Stop() {
    EndCall();
    // Unregisters, in the background like the BYE.
    if (registration_) registration_->Unregister();
    sessions_.Reset();
    tmr_start(
        &stop_timer_, static_cast<uint64_t>(HangUpLimit.count()), [](void*) { re_cancel(); }, this);
    closing_ = true;
    sip_close(sip_, false);
  }

  // The stack has ended its last transaction after sip_close.
  static void OnSipExit(void* arg) {
    auto* token = static_cast<LoopToken*>(arg);
    if (token->line == nullptr) return;
    token->line->exited_ = true;
    re_cancel();
  }

  static void OnIncoming(const struct sip_msg* msg, void* arg) {
    auto* self = static_cast<LibreLine*>(arg);
    sip_treply(nullptr, self->sip_, msg, 486, "Busy Here");
  }

  // The call's own password while a call is placed, else the registration's.
  static int OnAuth(char** user, char** password, const char*, void* arg) {
    auto* self = static_cast<LibreLine*>(arg);
    const SecretText& secret =
        self->call_password_.Empty() ? self->account_.password : self->call_password_;
    if (!self->account_.present || secret.Empty()) return EAUTH;
    *password = SecretCopy(secret.Text());
    if (*password == nullptr) return ENOMEM;
    return str_dup(user, self->account_.auth_user.c_str());
  }

  // The far end's re-INVITE: hold (a=sendonly, a=inactive), resume, a new address or codec.
  // One without SDP asks for an offer, whose answer comes in the ACK (RFC 3261, 14.2).
  static int OnOffer(struct mbuf** answer, const struct sip_msg* msg, void* arg) {
    auto* self = static_cast<LibreLine*>(arg);
    if (!self->media_) return EINVAL;
    if (mbuf_get_left(msg->mb) == 0) return sdp_encode(answer, self->media_->sdp.Get(), true);
    int err = sdp_decode(self->media_->sdp.Get(), msg->mb, true);
    if (err == 0) err = sdp_encode(answer, self->media_->sdp.Get(), false);
    if (err == 0) self->TakeAnswer();
    return err;
  }

  static int OnAnswer(const struct sip_msg* msg, void* arg) {
    auto* self = static_cast<LibreLine*>(arg);
    if (!self->media_) return EINVAL;
    int err = sdp_decode(self->media_->sdp.Get(), msg->mb, false);
    if (err == 0) self->TakeAnswer();
    return err;
  }

  // In-dialog requests that the session itself does not take: OPTIONS, and UPDATE (RFC 3311),
  // with an offer or, as a session refresh, without one.
  static bool OnDialogRequest(const struct sip_msg* msg, void* arg) {
    auto* self = static_cast<LibreLine*>(arg);
    bool options = pl_strcmp(&msg->met, "OPTIONS") == 0;
    bool update = pl_strcmp(&msg->met, "UPDATE") == 0;
    if ((!options && !update) || !pl_isset(&msg->to.tag)) return false;
    struct sip_dialog* dialog = self->session_ ? sipsess_dialog(self->session_.Get()) : nullptr;
    if (dialog == nullptr || !sip_dialog_cmp(dialog, msg)) {
      sip_treply(nullptr, self->sip_, msg, 481, "Call/Transaction Does Not Exist");
      return true;
    }
    if (options) {
      sip_treplyf(nullptr, nullptr, self->sip_, msg, false, 200, "OK",
                  "Allow: %s\r\nAccept: application/sdp\r\nContent-Length: 0\r\n\r\n",
                  AllowedMethods);
      return true;
    }
    if (!sip_dialog_rseq_valid(dialog, msg)) {
      sip_treply(nullptr, self->sip_, msg, 500, "Server Internal Error");
      return true;
    }
    (void)sip_dialog_update(dialog, msg);  // UPDATE refreshes the far end's target
    struct sip_contact contact;
    sip_contact_set(&contact, "quennick", &msg->dst, msg->tp);
    ReHolder<struct mbuf> holder;
    if (mbuf_get_left(msg->mb) > 0 && self->media_) {
      if (OnOffer(holder.Out(), msg, self) != 0) {
        sip_treply(nullptr, self->sip_, msg, 488, "Not Acceptable Here");
        return true;
      }
    }
    struct mbuf* answer = holder.Get();
    sip_treplyf(nullptr, nullptr, self->sip_, msg, false, 200, "OK",
                "%H%s%sContent-Length: %zu\r\n\r\n%b", sip_contact_print, &contact,
                answer ? "Content-Type: application/sdp" : "", answer ? "\r\n" : "",
                answer ? mbuf_get_left(answer) : 0, answer ? mbuf_buf(answer) : nullptr,
                answer ? mbuf_get_left(answer) : 0);
    return true;
  }

  // The codec, the telephone-event format, the packet time and the direction that the far end's
  // answer or offer takes.
  void TakeAnswer() {
    const struct sdp_format* pcmu = sdp_media_rformat(sdp_media_, "PCMU");
    const struct sdp_format* pcma = sdp_media_rformat(sdp_media_, "PCMA");
    const struct sdp_format* chosen = pcmu ? pcmu : pcma;
    audio_pt_ = chosen ? chosen->pt : -1;
    a_law_ = chosen == pcma && pcma != nullptr;
    const struct sdp_format* events = sdp_media_rformat(sdp_media_, "telephone-event");
    telephone_event_pt_ = events ? events->pt : -1;
    remote_ = *sdp_media_raddr(sdp_media_);
    frame_samples_ = OfferedPacketMs * CallAudioRate / 1000;
    if (const char* ptime = sdp_media_rattr(sdp_media_, "ptime")) {
      int ms = std::atoi(ptime);
      if (ms >= ShortestPacketMs && ms <= LongestPacketMs)
        frame_samples_ = ms * CallAudioRate / 1000;
    }
    // On hold, the far end sends nothing, or takes nothing: c=0.0.0.0 holds too (RFC 2543).
    int direction = sdp_media_dir(sdp_media_);
    bool held = direction != SDP_SENDRECV || !sa_isset(&remote_, SA_ALL);
    if (held_ && !held) {
      // Resumed: the silence of the hold is over, and the audio starts again with a marker.
      last_rtp_ = last_rtcp_ = Clock::now();
      resumed_ = true;
    }
    held_ = held;
    may_send_ = (direction & SDP_SENDONLY) != 0 && sa_isset(&remote_, SA_ALL);
    if (sa_isset(&remote_, SA_ALL)) {
      struct sa rtcp_peer;
      sdp_media_raddr_rtcp(sdp_media_, &rtcp_peer);
      rtcp_start(media_->rtp.Get(), cname_, &rtcp_peer);
    }
    if (account_.media != MediaEncryption::None && !media_->srtp_send) {
      bool keyed = StartSrtp(sdp_media_rattr(sdp_media_, "crypto"));
      media_refused_ = !keyed && account_.media == MediaEncryption::SrtpMandatory;
    }
  }

  // Keys SRTP both ways from the far end's "1 AES_CM_128_HMAC_SHA1_80 inline:KEY|..."
  // attribute, and puts it between RTP and its socket, and SRTCP between RTCP and its own;
  // false when there is none to take.
  bool StartSrtp(const char* crypto) {
    if (crypto == nullptr) return false;
    std::optional<SrtpKey> remote_key = ParseSdesCrypto(crypto);
    if (!remote_key) return false;
    MediaHandles& media = *media_;
    struct rtp_sock* rtp = media.rtp.Get();
    bool ok = srtp_alloc(media.srtp_send.Out(), SRTP_AES_CM_128_HMAC_SHA1_80, local_key_,
                         SrtpKeyBytes, 0) == 0 &&
              srtp_alloc(media.srtp_receive.Out(), SRTP_AES_CM_128_HMAC_SHA1_80, remote_key->data(),
                         SrtpKeyBytes, 0) == 0 &&
              udp_register_helper(media.srtp_helper.Out(),
                                  static_cast<struct udp_sock*>(rtp_sock(rtp)), SrtpLayer,
                                  &LibreLine::OnSrtpSend, &LibreLine::OnSrtpReceive, this) == 0 &&
              udp_register_helper(media.srtcp_helper.Out(),
                                  static_cast<struct udp_sock*>(rtcp_sock(rtp)), SrtpLayer,
                                  &LibreLine::OnSrtcpSend, &LibreLine::OnSrtcpReceive, this) == 0;
    sodium_memzero(remote_key->data(), remote_key->size());
    return ok;
  }

  static bool OnSrtpSend(int* err, struct sa*, struct mbuf* mb, void* arg) {
    *err = srtp_encrypt(static_cast<LibreLine*>(arg)->media_->srtp_send.Get(), mb);
    return false;
  }

  // A packet that does not decrypt is dropped.
  static bool OnSrtpReceive(struct sa*, struct mbuf* mb, void* arg) {
    return srtp_decrypt(static_cast<LibreLine*>(arg)->media_->srtp_receive.Get(), mb) != 0;
  }

  static bool OnSrtcpSend(int* err, struct sa*, struct mbuf* mb, void* arg) {
    *err = srtcp_encrypt(static_cast<LibreLine*>(arg)->media_->srtp_send.Get(), mb);
    return false;
  }

  static bool OnSrtcpReceive(struct sa*, struct mbuf* mb, void* arg) {
    return srtcp_decrypt(static_cast<LibreLine*>(arg)->media_->srtp_receive.Get(), mb) != 0;
  }

  static void OnProgress(const struct sip_msg* msg, void* arg) {
    auto* self = static_cast<LibreLine*>(arg);
    self->reply_seen_ = true;  // a 100 Trying too: someone listens there
    if (msg->scode == 180 || msg->scode == 183) self->Report(CallState::Ringing);
    // Early media: a 180 or 183 with SDP brings the far end's audio (a ringing tone, an
    // announcement) before the answer, and takes this end's.
    if (msg->scode > 100 && mbuf_get_left(msg->mb) > 0 &&
        msg_ctype_cmp(&msg->ctyp, "application", "sdp") && self->media_ && self->audio_pt_ < 0 &&
        sdp_decode(self->media_->sdp.Get(), msg->mb, false) == 0) {
      self->TakeAnswer();
      if (self->media_refused_) self->may_send_ = false;
    }
  }

  static void OnEstablished(const struct sip_msg* msg, void* arg) {
    auto* self = static_cast<LibreLine*>(arg);
    tmr_cancel(&self->ring_timer_);
    tmr_cancel(&self->reply_timer_);
    if (self->audio_pt_ < 0 || !sa_isset(&self->remote_, SA_ALL) || self->media_refused_) {
      self->EndCall();
      self->Report(CallState::Ended, CallEnd::Refused, 488);
      return;
    }
    self->Report(CallState::Connected);
    // Keeps the NAT's binding toward the call's next hop open, for the far end's requests.
    if (msg != nullptr)
      self->call_keep_alive_.Start(self->sip_, msg->tp, msg->src, KeepAliveMs(msg->tp));
    self->StartMedia();
    self->Answered();
  }

  static void OnClose(int err, const struct sip_msg* msg, void* arg) {
    auto* self = static_cast<LibreLine*>(arg);
    self->session_.Reset();
    if (msg == nullptr && !self->reply_seen_ && !self->resolved_retry_ &&
        self->tls_failure_ == TlsFailure::None && err != 0 &&
        !self->SystemRoute(self->CallHop(self->call_request_), true).empty()) {
      // DNS knew no NAPTR, SRV or address for the host: the system resolver is asked once.
      self->resolved_retry_ = true;
      if (self->SendInvite(self->call_request_)) return;
    }
    self->EndSecrets();
    tmr_cancel(&self->ring_timer_);
    tmr_cancel(&self->reply_timer_);
    self->EndMedia();
    int code = msg != nullptr ? msg->scode : 0;
    CallEnd end = CallEnd::Refused;
    if (msg == nullptr && (err == 0 || err == ECONNRESET)) {
      end = CallEnd::HungUpThere;  // the far end's BYE, which libre gives as ECONNRESET
    } else if (msg != nullptr) {
      end = CallEndOf(code);
    } else if (err == ETIMEDOUT) {
      end = CallEnd::NoAnswer;
    }
    self->Report(CallState::Ended, end, code);
  }

  static void OnRingLimit(void* arg) {
    auto* self = static_cast<LibreLine*>(arg);
    self->EndCall();
    self->Report(CallState::Ended, CallEnd::NoAnswer);
  }

  static void OnReplyLimit(void* arg) {
    auto* self = static_cast<LibreLine*>(arg);
    if (self->reply_seen_) return;
    self->EndCall();
    self->Report(CallState::Ended, CallEnd::NoAnswer);
  }

  // --- media ---

  // Starts the audio as the INVITE goes: the far end's plays from its first packet, which may
  // come before the 183 that says what it is; this end's goes once an answer or early media
  // says where to. Touch tones wait for the answer.
  void StartMedia() {
    if (media_running_) return;
    audio_ = CallAudioDevices().Open();
    media_running_ = true;
    answered_ = false;
    media_origin_ = Clock::now();
    next_frame_ = 0;
    resumed_ = true;
    timestamp_base_ = rand_u32();
    in_band_.emplace(CallAudioRate);
    pending_.clear();
    placed_.clear();
    steps_planned_ = 0;
    tones_planned_ = 0;
    gone_marks_.clear();
    Tick();
  }

  // The answer: touch tones may go from half a second on, and the far end's silence is watched.
  void Answered() {
    answered_ = true;
    planner_.emplace(SampleNow() + AudioLeadSamples);
    last_rtp_ = last_rtcp_ = Clock::now();
    rtcp_heard_ = false;
    tmr_start(&watchdog_, static_cast<uint64_t>(WatchdogPeriod.count()), &LibreLine::OnWatchdog,
              this);
    Tick();
  }

  void EndMedia() {
    media_running_ = false;
    answered_ = false;
    tmr_cancel(&tick_);
    tmr_cancel(&watchdog_);
    media_.reset();  // the SRTP helpers first, the sockets last
    sodium_memzero(local_key_, sizeof local_key_);
    media_refused_ = false;
    sdp_media_ = nullptr;
    audio_pt_ = -1;
    telephone_event_pt_ = -1;
    held_ = false;
    may_send_ = false;
    sa_init(&remote_, AF_UNSPEC);
    audio_.reset();
    planner_.reset();
    quiet_.reset();
    quiet_heard_ = false;
    std::lock_guard lock(mutex_);
    planned_until_ = Clock::now();
  }

  std::int64_t SampleNow() const {
    auto since =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - media_origin_);
    return since.count() * CallAudioRate / 1000000;
  }

  // The line is lost when the far end has sent nothing for the limit: no RTP, and no RTCP
  // either when it sends RTCP at all. A silence that the far end announced (a hold) is no loss.
  static void OnWatchdog(void* arg) {
    auto* self = static_cast<LibreLine*>(arg);
    Clock::time_point now = Clock::now();
    bool silent = now - self->last_rtp_ >= WatchdogLimit &&
                  (!self->rtcp_heard_ || now - self->last_rtcp_ >= RtcpWatchdogLimit);
    if (!self->held_ && silent) {
      self->EndCall();
      self->Report(CallState::Ended, CallEnd::LineLost);
      return;
    }
    tmr_start(&self->watchdog_, static_cast<uint64_t>(WatchdogPeriod.count()),
              &LibreLine::OnWatchdog, self);
  }

  static void OnRtp(const struct sa*, const struct rtp_header* header, struct mbuf* mb, void* arg) {
    auto* self = static_cast<LibreLine*>(arg);
    self->last_rtp_ = Clock::now();
    // Before any SDP of the far end, its G.711 comes by the static payload types offered; but
    // where SRTP is asked for, nothing plays that its keys have not let through.
    int pt = header->pt;
    bool plain = self->account_.media == MediaEncryption::None;
    bool known = self->audio_pt_ >= 0 ? pt == self->audio_pt_ : plain && (pt == 0 || pt == 8);
    if (!known || self->media_refused_ || !self->audio_) return;
    bool a_law = self->audio_pt_ >= 0 ? self->a_law_ : pt == 8;
    std::size_t count = std::min<std::size_t>(mbuf_get_left(mb), 1024);
    const uint8_t* bytes = mbuf_buf(mb);
    std::int16_t samples[1024];
    for (std::size_t i = 0; i < count; ++i) {
      samples[i] = a_law ? g711_alaw2pcm(bytes[i]) : g711_ulaw2pcm(bytes[i]);
    }
    self->audio_->Play({samples, count});
    // A wait for quiet answer hears what comes once the tones before it have played.
    if (self->quiet_ && !self->quiet_heard_ && self->SampleNow() >= self->quiet_from_)
      self->quiet_heard_ = self->quiet_->Hear({samples, count});
    self->Tick();  // the frame that is due goes with this wake-up
  }

  static void OnRtcp(const struct sa*, struct rtcp_msg*, void* arg) {
    auto* self = static_cast<LibreLine*>(arg);
    self->last_rtcp_ = Clock::now();
    self->rtcp_heard_ = true;
  }

  // Places the steps queued since the last tick on the sample clock. They wait for the answer,
  // and through a hold, in the queue; those behind a wait for quiet answer wait for its end.
  void PlanSteps(std::int64_t now) {
    if (!answered_ || !may_send_) return;
    if (quiet_ && !QuietAnswerOver(now)) return;
    std::deque<DialStep> steps;
    {
      std::lock_guard lock(mutex_);
      auto wait = std::find_if(steps_.begin(), steps_.end(),
                               [](const DialStep& step) { return step.quiet_ms > 0; });
      if (wait != steps_.end()) ++wait;
      steps.assign(steps_.begin(), wait);
      steps_.erase(steps_.begin(), wait);
      steps_left_ms_ = 0;
      for (const DialStep& step : steps_) steps_left_ms_ += step.duration_ms;
    }
    for (const DialStep& step : steps) {
      if (step.quiet_ms > 0) {
        StartQuietAnswer(step, now);
        break;
      }
      std::optional<PlacedTone> tone = planner_->Place(step, now);
      ++steps_planned_;
      if (!tone) {
        // A silence has nothing to send: it has gone once the tone before it has.
        std::int64_t after = gone_marks_.empty() ? now : gone_marks_.back().at;
        gone_marks_.push_back({after, steps_planned_, tones_planned_});
        continue;
      }
      ++tones_planned_;
      placed_.push_back(*tone);
      if (telephone_event_pt_ >= 0) {
        std::vector<EventPacket> packets = TelephoneEventPackets(*tone, timestamp_base_);
        for (const EventPacket& packet : packets) pending_.push_back(packet);
        gone_marks_.push_back({packets.back().send_at, steps_planned_, tones_planned_});
      } else {
        // In band: the same tone synthesised into the audio, on the same samples. It has gone
        // with the frame that holds its last sample.
        std::int64_t frames = (tone->end - next_frame_ + frame_samples_ - 1) / frame_samples_;
        std::int64_t frame_end = next_frame_ + std::max<std::int64_t>(frames, 0) * frame_samples_;
        gone_marks_.push_back({frame_end, steps_planned_, tones_planned_});
        std::int64_t gap = tone->start - in_band_->TouchTonesUntil();
        if (gap > 0)
          in_band_->QueueTouchTone({0, 0, static_cast<int>(gap * 1000 / CallAudioRate), 0});
        DtmfPair pair = DtmfFrequencies(tone->digit);
        in_band_->QueueTouchTone(
            {pair.low_hz, pair.high_hz,
             static_cast<int>((tone->end - tone->start) * 1000 / CallAudioRate), InBandLoudness});
      }
    }
    std::stable_sort(
        pending_.begin(), pending_.end(),
        [](const EventPacket& a, const EventPacket& b) { return a.send_at < b.send_at; });
    std::lock_guard lock(mutex_);
    std::int64_t end = planner_->End() + TelephoneEventEndPackets * CallPacketSamples;
    if (quiet_) end = std::max(end, quiet_until_);
    planned_until_ = media_origin_ + std::chrono::microseconds(end * 1000000 / CallAudioRate);
  }

  // A wait for quiet answer starts where the steps before it end, and listens from there for at
  // most its duration.
  void StartQuietAnswer(const DialStep& step, std::int64_t now) {
    quiet_.emplace(step.quiet_ms);
    quiet_heard_ = false;
    quiet_from_ = std::max(now, planner_->End());
    quiet_until_ = quiet_from_ + std::int64_t{step.duration_ms} * CallAudioRate / 1000;
  }

  // The wait is over once the far end's greeting has ended, or at its limit: its step has gone
  // then, and the steps behind it go from `now`.
  bool QuietAnswerOver(std::int64_t now) {
    if (!quiet_heard_ && now < quiet_until_) return false;
    quiet_.reset();
    quiet_heard_ = false;
    ++steps_planned_;
    std::int64_t after = gone_marks_.empty() ? now : std::max(now, gone_marks_.back().at);
    gone_marks_.push_back({after, steps_planned_, tones_planned_});
    std::lock_guard lock(mutex_);
    planned_until_ = Clock::now();
    return true;
  }

  static void OnTick(void* arg) { static_cast<LibreLine*>(arg)->Tick(); }

  // Sends what is due on the sample clock (audio frames and telephone-event packets, in the
  // order of their times) and sleeps until the next is due. Telephone-event packets go at their
  // times. An audio frame may go up to one frame late: the far end's packets wake the loop once
  // a packet time, and a frame that is due goes with that wake-up rather than with one of its
  // own, which halves the wake-ups of a call; its timestamp keeps its place on the clock.
  void Tick() {
    if (!media_running_) return;
    std::int64_t now = SampleNow();
    PlanSteps(now);
    for (;;) {
      std::int64_t frame_end = next_frame_ + frame_samples_;
      std::int64_t packet_at = pending_.empty() ? INT64_MAX : pending_.front().send_at;
      if (packet_at <= now && packet_at <= frame_end) {
        if (may_send_) SendEvent(pending_.front());
        pending_.pop_front();
      } else if (frame_end <= now) {
        SendFrame();
      } else {
        MarkGone(now);
        std::int64_t due = std::min(frame_end + frame_samples_, packet_at);
        std::int64_t wait_ms = ((due - now) * 1000 + CallAudioRate - 1) / CallAudioRate;
        tmr_start(&tick_, static_cast<uint64_t>(wait_ms), &LibreLine::OnTick, this);
        return;
      }
    }
  }

  // Everything due up to sample `now` has been sent: the steps whose last packet that was have
  // gone. The channel hears of each touch tone gone, and of the last step.
  void MarkGone(std::int64_t now) {
    std::int64_t gone = -1;
    std::int64_t tones = 0;
    while (!gone_marks_.empty() && gone_marks_.front().at <= now) {
      gone = gone_marks_.front().steps;
      tones = gone_marks_.front().tones;
      gone_marks_.pop_front();
    }
    if (gone < 0) return;
    bool news;
    {
      std::lock_guard lock(mutex_);
      steps_gone_ = gone;
      news = steps_gone_ >= steps_queued_ || tones != tones_gone_;
      tones_gone_ = tones;
    }
    if (news) changed_();
  }

  bool OverlapsTone(std::int64_t start, std::int64_t end) {
    while (!placed_.empty() && placed_.front().end <= start) placed_.pop_front();
    return std::any_of(placed_.begin(), placed_.end(),
                       [&](const PlacedTone& t) { return t.start < end && t.end > start; });
  }

  // The next frame of audio: the microphone, or the in-band tones. While the far end takes
  // none (a hold) the clock goes on and nothing is sent.
  void SendFrame() {
    std::int64_t start = next_frame_;
    auto length = static_cast<std::size_t>(frame_samples_);
    next_frame_ += frame_samples_;
    std::int16_t buffer[LongestFrameSamples] = {};
    std::span<std::int16_t> samples(buffer, length);
    if (audio_) audio_->Capture(samples);
    std::int16_t tone_buffer[LongestFrameSamples] = {};
    std::span<std::int16_t> tones(tone_buffer, length);
    in_band_->Render(tones);
    bool tone = OverlapsTone(start, next_frame_);
    // With telephone-events the tone goes as events alone, and no audio says otherwise.
    if (!may_send_ || (tone && telephone_event_pt_ >= 0)) return;
    if (tone) std::copy(tones.begin(), tones.end(), samples.begin());
    ReHolder<struct mbuf> holder(mbuf_alloc(RTP_HEADER_SIZE + length));
    struct mbuf* mb = holder.Get();
    if (mb == nullptr) return;
    mbuf_set_end(mb, RTP_HEADER_SIZE);
    mbuf_set_pos(mb, RTP_HEADER_SIZE);
    for (std::int16_t sample : samples) {
      mbuf_write_u8(mb, a_law_ ? g711_pcm2alaw(sample) : g711_pcm2ulaw(sample));
    }
    mbuf_set_pos(mb, RTP_HEADER_SIZE);
    // The marker on the first packet, and on the first after a hold (RFC 3551).
    rtp_send(media_->rtp.Get(), &remote_, false, std::exchange(resumed_, false),
             static_cast<uint8_t>(audio_pt_), timestamp_base_ + static_cast<uint32_t>(start), mb);
  }

  void SendEvent(const EventPacket& packet) {
    ReHolder<struct mbuf> holder(mbuf_alloc(RTP_HEADER_SIZE + packet.payload.size()));
    struct mbuf* mb = holder.Get();
    if (mb == nullptr) return;
    mbuf_set_end(mb, RTP_HEADER_SIZE);
    mbuf_set_pos(mb, RTP_HEADER_SIZE);
    mbuf_write_mem(mb, packet.payload.data(), packet.payload.size());
    mbuf_set_pos(mb, RTP_HEADER_SIZE);
    rtp_send(media_->rtp.Get(), &remote_, false, packet.marker,
             static_cast<uint8_t>(telephone_event_pt_), packet.timestamp, mb);
  }

  // Shared with the program thread, under mutex_.
  std::mutex mutex_;
  CallStatus status_;
  std::deque<DialStep> steps_;
  int steps_left_ms_ = 0;
  std::int64_t steps_queued_ = 0;  // on this call
  std::int64_t steps_gone_ = 0;    // of those, the steps whose last packet has been sent
  std::int64_t tones_queued_ = 0;  // the steps that are touch tones, and of those the gone
  std::int64_t tones_gone_ = 0;
  Clock::time_point planned_until_{};

  // Set before the thread starts and then read only by it.
  SipAccount account_;
  std::function<void()> changed_;
  std::thread thread_;
  ReHolder<struct mqueue> mqueue_;  // written by the thread before Start returns

  // The loop's thread alone.
  struct LoopToken {
    LibreLine* line;
  };
  LoopToken* token_ = nullptr;
  bool closing_ = false;
  bool exited_ = false;
  ReHolder<struct dnsc> dns_;
  struct sip* sip_ = nullptr;  // freed once its exit has come (OnSipExit), or at once unclosed
  ReHolder<struct sipsess_sock> sessions_;
  ReHolder<struct sip_lsnr> dialog_requests_;  // the in-dialog requests that sipsess leaves
  ReHolder<struct sipsess> session_;
  std::unique_ptr<SipRegistration> registration_;
  ReHolder<struct tls> tls_;
  std::string tls_name_;                       // the host name that TLS sends as its server name
  TlsFailure tls_failure_ = TlsFailure::None;  // why the last handshake refused the server
  SipKeepAlive call_keep_alive_;               // toward the call's next hop, while a call is up
  std::promise<bool>* ready_ = nullptr;        // the open's, until the loop has started
  struct tmr started_ {};
  struct tmr stack_wipe_ {};
  bool transport_added_ = false;
  struct sa local_ {};
  int placing_call_ = 0;
  SecretText call_password_;  // from the INVITE to the end of the call
  CallRequest call_request_;  // the call being placed, for a second try by the system resolver
  bool resolved_retry_ = false;
  bool reply_seen_ = false;
  struct tmr ring_timer_ {};
  struct tmr reply_timer_ {};
  struct tmr stop_timer_ {};
  struct tmr watchdog_ {};
  struct tmr tick_ {};

  // The handles of one call's media, from the offer to the end of the call; let go in the
  // reverse of this order, so that the SRTP helpers leave their sockets before those close.
  struct MediaHandles {
    ReHolder<struct rtp_sock> rtp;  // RTP, and RTCP on the next port
    ReHolder<struct sdp_session> sdp;
    ReHolder<struct srtp> srtp_send;
    ReHolder<struct srtp> srtp_receive;
    ReHolder<struct udp_helper> srtp_helper;   // on the RTP socket
    ReHolder<struct udp_helper> srtcp_helper;  // on the RTCP socket
  };
  std::optional<MediaHandles> media_;
  std::unique_ptr<CallAudio> audio_;       // from the INVITE to the end of the call
  uint8_t local_key_[SrtpKeyBytes] = {};   // the master key and salt that this side sends with
  bool media_refused_ = false;             // SRTP is mandatory and the answer offered none
  struct sdp_media* sdp_media_ = nullptr;  // the audio line of media_'s SDP
  char cname_[17] = {};                    // RTCP's name of this end: random for each call
  struct sa remote_ {};
  int audio_pt_ = -1;
  bool a_law_ = false;
  int telephone_event_pt_ = -1;
  int frame_samples_ = OfferedPacketMs * CallAudioRate / 1000;
  bool held_ = false;      // the far end holds the call: it sends nothing, or takes nothing
  bool may_send_ = false;  // the far end takes audio
  bool resumed_ = false;   // the next audio packet starts a talkspurt: it carries the marker
  bool media_running_ = false;
  bool answered_ = false;
  Clock::time_point media_origin_{};
  Clock::time_point last_rtp_{};
  Clock::time_point last_rtcp_{};
  bool rtcp_heard_ = false;
  std::int64_t next_frame_ = 0;  // the first sample of the next audio frame
  std::uint32_t timestamp_base_ = 0;
  std::optional<TouchTonePlanner> planner_;
  // A wait for quiet answer ("@"): it listens from sample quiet_from_ and ends by quiet_until_.
  std::optional<QuietAnswer> quiet_;
  bool quiet_heard_ = false;  // the far end has spoken and then been silent for the hangover
  std::int64_t quiet_from_ = 0;
  std::int64_t quiet_until_ = 0;
  std::optional<Synthesiser> in_band_;
  std::deque<EventPacket> pending_;
  std::deque<PlacedTone> placed_;
  // The sample by which the first `steps` steps planned, `tones` of them touch tones, have been
  // sent, in order.
  struct GoneMark {
    std::int64_t at;
    std::int64_t steps;
    std::int64_t tones;
  };
  std::int64_t steps_planned_ = 0;
  std::int64_t tones_planned_ = 0;
  std::deque<GoneMark> gone_marks_;
};

class LibreSipBackEnd final : public SipBackEnd {
 public:
  SipOpening Open(const SipAccount& account, std::function<void()> changed) override {
    static std::once_flag initialised;
    static int init_error = 0;
    std::call_once(initialised, [] { init_error = libre_init(); });
    if (init_error != 0) return {nullptr, ErrorNumber::DeviceUnavailable};
    // The devices are taken for each call from its answer on; here it is only seen that there
    // are some.
    if (CallAudioDevices().Open() == nullptr) return {nullptr, ErrorNumber::DeviceUnavailable};
    auto line = std::make_unique<LibreLine>(account, std::move(changed));
    if (!line->Start()) return {nullptr, ErrorNumber::DeviceUnavailable};
    return {std::move(line)};
  }
};

}  // namespace

SipBackEnd& LibreSip() {
  static LibreSipBackEnd back_end;
  return back_end;
}

}  // namespace quennick
