#include "modem/sip/libre_sip.h"

#include <netinet/in.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <sodium.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "modem/hayes_reader.h"
#include "modem/telephone_events.h"
#include "sound/call_audio.h"
#include "sound/synthesis.h"

// libre's TLS is OpenSSL's; its header shows the context only to a build that says so.
#define USE_OPENSSL 1
extern "C" {
#include <re.h>
#include <rem.h>
}

namespace quennick {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int DeviceUnavailable = 68;
constexpr std::chrono::milliseconds WatchdogLimit{5000};
constexpr std::chrono::milliseconds WatchdogPeriod{500};
// The lead of plain audio before the first touch tone: far ends start their decoders only on
// the first packets.
constexpr std::int64_t AudioLeadSamples = CallAudioRate / 2;
constexpr std::uint16_t LowestRtpPort = 16384;
constexpr std::uint16_t HighestRtpPort = 32767;
constexpr int InBandLoudness = 2;
// 40 ms of audio in each packet, as G.711 allows: half the wake-ups of 20 ms for the same
// sound, which keeps an idle call's CPU low. Touch-tone packets keep their own 20 ms.
constexpr int CallFrameSamples = 2 * CallPacketSamples;
constexpr const char* TelephoneEventPt = "101";
constexpr std::string_view SrtpSuiteName = "AES_CM_128_HMAC_SHA1_80";
constexpr std::size_t SrtpKeyBytes = 30;  // a 16-byte master key and a 14-byte salt
constexpr int SrtpLayer = 20;             // below RTP, above the socket

enum Command { DialCommand = 1, StepsCommand, HangUpCommand, StopCommand };

// A password that libre keeps for its digest answers, wiped when libre lets it go.
char* SecretCopy(const std::string& text) {
  auto* copy = static_cast<char*>(mem_alloc(text.size() + 1, [](void* data) {
    auto* bytes = static_cast<char*>(data);
    sodium_memzero(bytes, std::strlen(bytes));
  }));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// The host of a sip: URI, without brackets, user or port.
std::string UriHost(const std::string& uri) {
  std::string_view rest = uri;
  rest.remove_prefix(std::min(rest.size(), rest.find(':') + 1));
  std::size_t end = rest.find_first_of(";?");
  rest = rest.substr(0, end);
  if (std::size_t at = rest.find('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (!rest.empty() && rest.front() == '[') {
    std::size_t close = rest.find(']');
    return std::string(rest.substr(1, close == std::string_view::npos ? close : close - 1));
  }
  return std::string(rest.substr(0, rest.find(':')));
}

// The address of this machine that packets toward `host` leave from: the one that a
// connected datagram socket is given. For a name, the machine's default address.
bool LocalAddressToward(const std::string& host, struct sa* local) {
  struct sa target;
  if (sa_set_str(&target, host.c_str(), 5060) != 0) {
    return net_default_source_addr_get(AF_INET, local) == 0;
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
      mqueue_push(mqueue_, StopCommand, nullptr);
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
    }
    mqueue_push(mqueue_, DialCommand, new CallRequest(request));
  }

  void Queue(const DialStep& step) override {
    {
      std::lock_guard lock(mutex_);
      steps_.push_back(step);
      steps_left_ms_ += step.duration_ms;
    }
    mqueue_push(mqueue_, StepsCommand, nullptr);
  }

  void HangUp() override {
    {
      std::lock_guard lock(mutex_);
      if (status_.state == CallState::Ended || status_.state == CallState::Idle) return;
      status_.state = CallState::Ended;
      status_.end = CallEnd::HungUpHere;
      steps_.clear();
    }
    mqueue_push(mqueue_, HangUpCommand, nullptr);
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

 private:
  // --- the loop's thread ---

  void Run(std::promise<bool>& ready) {
    bool ok = SetUp();
    ready.set_value(ok);
    if (ok) re_main(nullptr);
    TearDown();
  }

  bool SetUp() {
    if (mqueue_alloc(&mqueue_, &LibreLine::OnCommand, this) != 0) return false;
    struct sa servers[4];
    uint32_t server_count = 4;
    char domain[64] = "";
    if (dns_srv_get(domain, sizeof domain, servers, &server_count) != 0) server_count = 0;
    if (dnsc_alloc(&dns_, nullptr, servers, server_count) != 0) return false;
    token_ = new LoopToken{this};
    if (sip_alloc(&sip_, dns_, 32, 32, 32, "Quennick", &LibreLine::OnSipExit, token_) != 0)
      return false;
    if (sipsess_listen(&sessions_, sip_, 32, &LibreLine::OnIncoming, this) != 0) return false;
    tmr_init(&tick_);
    tmr_init(&ring_timer_);
    tmr_init(&reply_timer_);
    tmr_init(&watchdog_);
    tmr_init(&stop_timer_);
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
    ReportRegistration(Registration::Registering, 0);
    return sipreg_register(&registration_, sip_, registrar.c_str(), account_.address.c_str(),
                           nullptr, account_.address.c_str(), account_.register_s, "quennick",
                           route.data(), static_cast<uint32_t>(route.size()), 0, &LibreLine::OnAuth,
                           this, false, &LibreLine::OnRegistered, this, nullptr, nullptr) == 0;
  }

  static void OnRegistered(int err, const struct sip_msg* msg, void* arg) {
    auto* self = static_cast<LibreLine*>(arg);
    if (err == 0 && msg != nullptr && msg->scode < 200) return;
    bool ok = err == 0 && msg != nullptr && msg->scode < 300;
    self->ReportRegistration(ok ? Registration::Registered : Registration::Failed,
                             ok || msg == nullptr ? 0 : msg->scode);
  }

  void ReportRegistration(Registration registration, int code) {
    {
      std::lock_guard lock(mutex_);
      if (status_.registration == registration && status_.registration_code == code) return;
      status_.registration = registration;
      status_.registration_code = code;
    }
    changed_();
  }

  void TearDown() {
    registration_ = static_cast<struct sipreg*>(mem_deref(registration_));
    EndMedia();
    tmr_cancel(&ring_timer_);
    tmr_cancel(&reply_timer_);
    tmr_cancel(&stop_timer_);
    session_ = static_cast<struct sipsess*>(mem_deref(session_));
    sessions_ = static_cast<struct sipsess_sock*>(mem_deref(sessions_));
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
    dns_ = static_cast<struct dnsc*>(mem_deref(dns_));
    tls_ = static_cast<struct tls*>(mem_deref(tls_));
    mqueue_ = static_cast<struct mqueue*>(mem_deref(mqueue_));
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
      if (tls_alloc(&tls_, TLS_METHOD_SSLV23, nullptr, nullptr) != 0) return false;
      if (!VerifyServer(host)) return false;
      if (sip_transp_add(sip_, SIP_TRANSP_TLS, &local, tls_) != 0) return false;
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
  // authority (the system's, or SSL_CERT_FILE's) issued for `host`.
  bool VerifyServer(const std::string& host) {
    SSL_CTX* context = tls_openssl_context(tls_);
    if (context == nullptr || SSL_CTX_set_default_verify_paths(context) != 1) return false;
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    X509_VERIFY_PARAM* param = SSL_CTX_get0_param(context);
    struct sa literal;
    if (sa_set_str(&literal, host.c_str(), 0) == 0)
      return X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) == 1;
    return X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) == 1;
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
  }

  bool OpenMedia() {
    struct sa rtp_address = local_;
    sa_set_port(&rtp_address, 0);
    if (rtp_listen(&rtp_, IPPROTO_UDP, &rtp_address, LowestRtpPort, HighestRtpPort, false,
                   &LibreLine::OnRtp, nullptr, this) != 0)
      return false;
    if (sdp_session_alloc(&sdp_, &local_) != 0) return false;
    // SRTP with keys in the SDP (RFC 4568), as the account asks: only SRTP when it is
    // mandatory, else offered beside plain RTP.
    const char* proto = account_.media == MediaEncryption::SrtpMandatory ? "RTP/SAVP" : "RTP/AVP";
    if (sdp_media_add(&sdp_media_, sdp_, "audio", sa_port(rtp_local(rtp_)), proto) != 0)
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
    sdp_media_set_lattr(sdp_media_, true, "ptime", "%d", CallFrameSamples * 1000 / CallAudioRate);
    return sdp_format_add(nullptr, sdp_media_, false, "0", "PCMU", CallAudioRate, 1, nullptr,
                          nullptr, nullptr, false, nullptr) == 0 &&
           sdp_format_add(nullptr, sdp_media_, false, "8", "PCMA", CallAudioRate, 1, nullptr,
                          nullptr, nullptr, false, nullptr) == 0 &&
           sdp_format_add(nullptr, sdp_media_, false, TelephoneEventPt, "telephone-event",
                          CallAudioRate, 1, nullptr, nullptr, nullptr, false, "0-15") == 0;
  }

  bool SendInvite(const CallRequest& request) {
    struct mbuf* offer = nullptr;
    if (sdp_encode(&offer, sdp_, true) != 0) return false;
    std::string from = account_.present ? account_.address : "sip:quennick@" + LocalHost();
    std::string outbound = OnTransport(account_.outbound);
    std::vector<const char*> route;
    if (!account_.outbound.empty()) route.push_back(outbound.c_str());
    std::string target = account_.present && account_.outbound.empty() ? OnTransport(request.target)
                                                                       : request.target;
    int err =
        sipsess_connect(&session_, sessions_, target.c_str(), nullptr, from.c_str(), "quennick",
                        route.data(), static_cast<uint32_t>(route.size()), "application/sdp", offer,
                        &LibreLine::OnAuth, this, false, &LibreLine::OnOffer, &LibreLine::OnAnswer,
                        &LibreLine::OnProgress, &LibreLine::OnEstablished, nullptr, nullptr,
                        &LibreLine::OnClose, this, "Allow: INVITE, ACK, BYE, CANCEL\r\n");
    mem_deref(offer);
    return err == 0;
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
    session_ = static_cast<struct sipsess*>(mem_deref(session_));
    call_password_.Wipe();
  }

  // Ends the call, then the loop once the BYE or CANCEL just sent has been answered, or once
  // HangUpLimit has passed.
  void Stop() {
    EndCall();
    // Unregisters, in the background like the BYE.
    registration_ = static_cast<struct sipreg*>(mem_deref(registration_));
    sessions_ = static_cast<struct sipsess_sock*>(mem_deref(sessions_));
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

  static int OnOffer(struct mbuf** answer, const struct sip_msg* msg, void* arg) {
    auto* self = static_cast<LibreLine*>(arg);
    int err = sdp_decode(self->sdp_, msg->mb, true);
    if (err == 0) err = sdp_encode(answer, self->sdp_, false);
    if (err == 0) self->TakeAnswer();
    return err;
  }

  static int OnAnswer(const struct sip_msg* msg, void* arg) {
    auto* self = static_cast<LibreLine*>(arg);
    int err = sdp_decode(self->sdp_, msg->mb, false);
    if (err == 0) self->TakeAnswer();
    return err;
  }

  // The codec and the telephone-event format that the far end's answer takes.
  void TakeAnswer() {
    const struct sdp_format* pcmu = sdp_media_rformat(sdp_media_, "PCMU");
    const struct sdp_format* pcma = sdp_media_rformat(sdp_media_, "PCMA");
    const struct sdp_format* chosen = pcmu ? pcmu : pcma;
    audio_pt_ = chosen ? chosen->pt : -1;
    a_law_ = chosen == pcma && pcma != nullptr;
    const struct sdp_format* events = sdp_media_rformat(sdp_media_, "telephone-event");
    telephone_event_pt_ = events ? events->pt : -1;
    remote_ = *sdp_media_raddr(sdp_media_);
    if (account_.media != MediaEncryption::None && srtp_send_ == nullptr) {
      bool keyed = StartSrtp(sdp_media_rattr(sdp_media_, "crypto"));
      media_refused_ = !keyed && account_.media == MediaEncryption::SrtpMandatory;
    }
  }

  // Keys SRTP both ways from the far end's "1 AES_CM_128_HMAC_SHA1_80 inline:KEY|..."
  // attribute, and puts it between RTP and the socket; false when there is none to take.
  bool StartSrtp(const char* crypto) {
    if (crypto == nullptr) return false;
    std::string_view value = crypto;
    std::size_t suite = value.find(' ');
    std::size_t inline_at = value.find("inline:");
    if (suite == std::string_view::npos || inline_at == std::string_view::npos) return false;
    std::string_view name = value.substr(suite + 1, value.find(' ', suite + 1) - suite - 1);
    if (name != SrtpSuiteName) return false;
    std::string_view key = value.substr(inline_at + 7);
    key = key.substr(0, key.find_first_of("| "));
    uint8_t remote_key[SrtpKeyBytes + 2];
    size_t length = sizeof remote_key;
    bool ok =
        base64_decode(key.data(), key.size(), remote_key, &length) == 0 && length == SrtpKeyBytes &&
        srtp_alloc(&srtp_send_, SRTP_AES_CM_128_HMAC_SHA1_80, local_key_, SrtpKeyBytes, 0) == 0 &&
        srtp_alloc(&srtp_receive_, SRTP_AES_CM_128_HMAC_SHA1_80, remote_key, SrtpKeyBytes, 0) ==
            0 &&
        udp_register_helper(&srtp_helper_, static_cast<struct udp_sock*>(rtp_sock(rtp_)), SrtpLayer,
                            &LibreLine::OnSrtpSend, &LibreLine::OnSrtpReceive, this) == 0;
    sodium_memzero(remote_key, sizeof remote_key);
    return ok;
  }

  static bool OnSrtpSend(int* err, struct sa*, struct mbuf* mb, void* arg) {
    *err = srtp_encrypt(static_cast<LibreLine*>(arg)->srtp_send_, mb);
    return false;
  }

  // A packet that does not decrypt is dropped.
  static bool OnSrtpReceive(struct sa*, struct mbuf* mb, void* arg) {
    return srtp_decrypt(static_cast<LibreLine*>(arg)->srtp_receive_, mb) != 0;
  }

  static void OnProgress(const struct sip_msg* msg, void* arg) {
    auto* self = static_cast<LibreLine*>(arg);
    self->reply_seen_ = true;  // a 100 Trying too: someone listens there
    if (msg->scode == 180 || msg->scode == 183) self->Report(CallState::Ringing);
  }

  static void OnEstablished(const struct sip_msg*, void* arg) {
    auto* self = static_cast<LibreLine*>(arg);
    tmr_cancel(&self->ring_timer_);
    tmr_cancel(&self->reply_timer_);
    if (self->audio_pt_ < 0 || !sa_isset(&self->remote_, SA_ALL) || self->media_refused_) {
      self->EndCall();
      self->Report(CallState::Ended, CallEnd::Refused, 488);
      return;
    }
    self->Report(CallState::Connected);
    self->StartMedia();
  }

  static void OnClose(int err, const struct sip_msg* msg, void* arg) {
    auto* self = static_cast<LibreLine*>(arg);
    self->session_ = static_cast<struct sipsess*>(mem_deref(self->session_));
    self->call_password_.Wipe();
    tmr_cancel(&self->ring_timer_);
    tmr_cancel(&self->reply_timer_);
    self->EndMedia();
    int code = msg != nullptr ? msg->scode : 0;
    CallEnd end = CallEnd::Refused;
    if (msg == nullptr && (err == 0 || err == ECONNRESET)) {
      end = CallEnd::HungUpThere;  // the far end's BYE, which libre gives as ECONNRESET
    } else if (code == 486 || code == 600) {
      end = CallEnd::Busy;
    } else if (code == 404 || code == 484 || code == 604) {
      end = CallEnd::NotFound;
    } else if (code == 603) {
      end = CallEnd::HungUpThere;
    } else if (code == 408 || code == 480 || err == ETIMEDOUT) {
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

  void StartMedia() {
    audio_ = CallAudioDevices().Open();
    media_running_ = true;
    media_origin_ = Clock::now();
    last_received_ = media_origin_;
    frames_sent_ = 0;
    timestamp_base_ = rand_u32();
    planner_.emplace(AudioLeadSamples);
    in_band_.emplace(CallAudioRate);
    pending_.clear();
    placed_.clear();
    tmr_start(&watchdog_, static_cast<uint64_t>(WatchdogPeriod.count()), &LibreLine::OnWatchdog,
              this);
    Tick();
  }

  void EndMedia() {
    media_running_ = false;
    tmr_cancel(&tick_);
    tmr_cancel(&watchdog_);
    srtp_helper_ = static_cast<struct udp_helper*>(mem_deref(srtp_helper_));
    srtp_send_ = static_cast<struct srtp*>(mem_deref(srtp_send_));
    srtp_receive_ = static_cast<struct srtp*>(mem_deref(srtp_receive_));
    sodium_memzero(local_key_, sizeof local_key_);
    media_refused_ = false;
    rtp_ = static_cast<struct rtp_sock*>(mem_deref(rtp_));
    sdp_media_ = nullptr;
    sdp_ = static_cast<struct sdp_session*>(mem_deref(sdp_));
    audio_pt_ = -1;
    telephone_event_pt_ = -1;
    sa_init(&remote_, AF_UNSPEC);
    audio_.reset();
    std::lock_guard lock(mutex_);
    planned_until_ = Clock::now();
  }

  std::int64_t SampleNow() const {
    auto since =
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - media_origin_);
    return since.count() * CallAudioRate / 1000000;
  }

  static void OnWatchdog(void* arg) {
    auto* self = static_cast<LibreLine*>(arg);
    if (Clock::now() - self->last_received_ >= WatchdogLimit) {
      self->EndCall();
      self->Report(CallState::Ended, CallEnd::LineLost);
      return;
    }
    tmr_start(&self->watchdog_, static_cast<uint64_t>(WatchdogPeriod.count()),
              &LibreLine::OnWatchdog, self);
  }

  static void OnRtp(const struct sa*, const struct rtp_header* header, struct mbuf* mb, void* arg) {
    auto* self = static_cast<LibreLine*>(arg);
    self->last_received_ = Clock::now();
    if (static_cast<int>(header->pt) != self->audio_pt_ || !self->audio_) return;
    std::size_t count = std::min<std::size_t>(mbuf_get_left(mb), 1024);
    const uint8_t* bytes = mbuf_buf(mb);
    std::int16_t samples[1024];
    for (std::size_t i = 0; i < count; ++i) {
      samples[i] = self->a_law_ ? g711_alaw2pcm(bytes[i]) : g711_ulaw2pcm(bytes[i]);
    }
    self->audio_->Play({samples, count});
  }

  // Places the steps queued since the last tick on the sample clock.
  void PlanSteps(std::int64_t now) {
    std::deque<DialStep> steps;
    {
      std::lock_guard lock(mutex_);
      steps.swap(steps_);
      steps_left_ms_ = 0;
    }
    for (const DialStep& step : steps) {
      std::optional<PlacedTone> tone = planner_->Place(step, now);
      if (!tone) continue;
      placed_.push_back(*tone);
      if (telephone_event_pt_ >= 0) {
        for (const EventPacket& packet : TelephoneEventPackets(*tone, timestamp_base_))
          pending_.push_back(packet);
      } else {
        // In band: the same tone synthesised into the audio, on the same samples.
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
    planned_until_ = media_origin_ + std::chrono::microseconds(end * 1000000 / CallAudioRate);
  }

  static void OnTick(void* arg) { static_cast<LibreLine*>(arg)->Tick(); }

  // Sends what is due on the sample clock (audio frames and telephone-event packets, in the
  // order of their times) and sleeps until the next is due.
  void Tick() {
    if (!media_running_) return;
    std::int64_t now = SampleNow();
    PlanSteps(now);
    for (;;) {
      std::int64_t frame_end = (frames_sent_ + 1) * CallFrameSamples;
      std::int64_t packet_at = pending_.empty() ? INT64_MAX : pending_.front().send_at;
      std::int64_t due = std::min(frame_end, packet_at);
      if (due > now) {
        std::int64_t wait_ms = ((due - now) * 1000 + CallAudioRate - 1) / CallAudioRate;
        tmr_start(&tick_, static_cast<uint64_t>(wait_ms), &LibreLine::OnTick, this);
        return;
      }
      if (packet_at <= frame_end) {
        SendEvent(pending_.front());
        pending_.pop_front();
      } else {
        SendFrame();
      }
    }
  }

  bool OverlapsTone(std::int64_t start, std::int64_t end) {
    while (!placed_.empty() && placed_.front().end <= start) placed_.pop_front();
    return std::any_of(placed_.begin(), placed_.end(),
                       [&](const PlacedTone& t) { return t.start < end && t.end > start; });
  }

  void SendFrame() {
    std::int64_t start = frames_sent_ * CallFrameSamples;
    std::int64_t end = start + CallFrameSamples;
    ++frames_sent_;
    std::int16_t samples[CallFrameSamples] = {};
    std::size_t captured = audio_ ? audio_->Capture(samples) : 0;
    (void)captured;
    std::int16_t tones[CallFrameSamples] = {};
    in_band_->Render(tones);
    bool tone = OverlapsTone(start, end);
    // With telephone-events the tone goes as events alone, and no audio says otherwise.
    if (tone && telephone_event_pt_ >= 0) return;
    if (tone) std::copy(std::begin(tones), std::end(tones), std::begin(samples));
    struct mbuf* mb = mbuf_alloc(RTP_HEADER_SIZE + CallFrameSamples);
    if (mb == nullptr) return;
    mbuf_set_end(mb, RTP_HEADER_SIZE);
    mbuf_set_pos(mb, RTP_HEADER_SIZE);
    for (std::int16_t sample : samples) {
      mbuf_write_u8(mb, a_law_ ? g711_pcm2alaw(sample) : g711_pcm2ulaw(sample));
    }
    mbuf_set_pos(mb, RTP_HEADER_SIZE);
    rtp_send(rtp_, &remote_, false, start == 0, static_cast<uint8_t>(audio_pt_),
             timestamp_base_ + static_cast<uint32_t>(start), mb);
    mem_deref(mb);
  }

  void SendEvent(const EventPacket& packet) {
    struct mbuf* mb = mbuf_alloc(RTP_HEADER_SIZE + packet.payload.size());
    if (mb == nullptr) return;
    mbuf_set_end(mb, RTP_HEADER_SIZE);
    mbuf_set_pos(mb, RTP_HEADER_SIZE);
    mbuf_write_mem(mb, packet.payload.data(), packet.payload.size());
    mbuf_set_pos(mb, RTP_HEADER_SIZE);
    rtp_send(rtp_, &remote_, false, packet.marker, static_cast<uint8_t>(telephone_event_pt_),
             packet.timestamp, mb);
    mem_deref(mb);
  }

  // Shared with the program thread, under mutex_.
  std::mutex mutex_;
  CallStatus status_;
  std::deque<DialStep> steps_;
  int steps_left_ms_ = 0;
  Clock::time_point planned_until_{};

  // Set before the thread starts and then read only by it.
  SipAccount account_;
  std::function<void()> changed_;
  std::thread thread_;
  struct mqueue* mqueue_ = nullptr;  // written by the thread before Start returns

  // The loop's thread alone.
  struct LoopToken {
    LibreLine* line;
  };
  LoopToken* token_ = nullptr;
  bool closing_ = false;
  bool exited_ = false;
  struct dnsc* dns_ = nullptr;
  struct sip* sip_ = nullptr;
  struct sipsess_sock* sessions_ = nullptr;
  struct sipsess* session_ = nullptr;
  struct sipreg* registration_ = nullptr;
  struct tls* tls_ = nullptr;
  bool transport_added_ = false;
  struct sa local_ {};
  int placing_call_ = 0;
  SecretText call_password_;  // from the INVITE to the end of the call
  bool reply_seen_ = false;
  struct tmr ring_timer_ {};
  struct tmr reply_timer_ {};
  struct tmr stop_timer_ {};
  struct tmr watchdog_ {};
  struct tmr tick_ {};

  std::unique_ptr<CallAudio> audio_;  // from the answer to the end of the call
  struct rtp_sock* rtp_ = nullptr;
  uint8_t local_key_[SrtpKeyBytes] = {};  // the master key and salt that this side sends with
  struct srtp* srtp_send_ = nullptr;
  struct srtp* srtp_receive_ = nullptr;
  struct udp_helper* srtp_helper_ = nullptr;
  bool media_refused_ = false;  // SRTP is mandatory and the answer offered none
  struct sdp_session* sdp_ = nullptr;
  struct sdp_media* sdp_media_ = nullptr;
  struct sa remote_ {};
  int audio_pt_ = -1;
  bool a_law_ = false;
  int telephone_event_pt_ = -1;
  bool media_running_ = false;
  Clock::time_point media_origin_{};
  Clock::time_point last_received_{};
  std::int64_t frames_sent_ = 0;
  std::uint32_t timestamp_base_ = 0;
  std::optional<TouchTonePlanner> planner_;
  std::optional<Synthesiser> in_band_;
  std::deque<EventPacket> pending_;
  std::deque<PlacedTone> placed_;
};

class LibreSipBackEnd final : public SipBackEnd {
 public:
  SipOpening Open(const SipAccount& account, std::function<void()> changed) override {
    static std::once_flag initialised;
    static int init_error = 0;
    std::call_once(initialised, [] { init_error = libre_init(); });
    if (init_error != 0) return {nullptr, DeviceUnavailable};
    // The devices are taken for each call from its answer on; here it is only seen that there
    // are some.
    if (CallAudioDevices().Open() == nullptr) return {nullptr, DeviceUnavailable};
    auto line = std::make_unique<LibreLine>(account, std::move(changed));
    if (!line->Start()) return {nullptr, DeviceUnavailable};
    return {std::move(line), 0};
  }
};

}  // namespace

SipBackEnd& LibreSip() {
  static LibreSipBackEnd back_end;
  return back_end;
}

}  // namespace quennick
