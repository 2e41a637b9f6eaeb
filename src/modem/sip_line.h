#pragma once
// The seam between the SIP port and one telephone line over SIP: a line opened with the port,
// on which calls are placed, fed with touch tones and hung up, and whose call state is read
// back. One back end is wired in at start (libre's, sip/libre_sip.h); until then no line can
// be opened. No type of the SIP library leaves the back end.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "modem/sip_account.h"

namespace quennick {

enum class CallState { Idle, Calling, Ringing, Connected, Ended };

// Why a call ended.
enum class CallEnd {
  None,         // not ended
  HungUpHere,   // by this program: F4, the exit, the close of the port
  HungUpThere,  // the far end sent BYE
  Declined,     // 603: the far end turned the call down
  Busy,         // 486, 600
  NotFound,     // 404, 484, 604
  NoAnswer,     // 408, 480; the ring limit passed, or nothing answered within the reply limit
  LineLost,     // nothing from the far end (RTP, or RTCP where it sends it) for the watchdog's
                // limit; never while the far end holds the call
  Refused,      // any other final failure; `sip_code` holds it (0 for a local failure)
};

// The account's registration with its registrar: Failed is tried again later, Refused (the
// registrar refused the user name or password) is not.
enum class Registration { None, Registering, Registered, Failed, Refused };

// Why a TLS connection was refused: the server's certificate.
enum class TlsFailure {
  None,
  Untrusted,  // no trusted authority issued it
  OtherName,  // it is for another host
  Expired,    // it has expired, or is not valid yet
};

struct CallStatus {
  int call = 0;  // counts the calls placed on the line: 0 before the first
  CallState state = CallState::Idle;
  CallEnd end = CallEnd::None;
  int sip_code = 0;  // the final status that ended the call, if any
  Registration registration = Registration::None;
  int registration_code = 0;  // the registrar's refusal, or 0 when it could not be reached
  TlsFailure tls_failure = TlsFailure::None;  // why the call or registration found no TLS
  bool operator==(const CallStatus&) const = default;
};

// One step of a dial string after the answer: a touch tone of `digit` (0 to 9, *, #, A to D),
// or a silence when digit is 0, for duration_ms.
struct DialStep {
  char digit = 0;
  int duration_ms = 0;
  bool operator==(const DialStep&) const = default;
};

// How far the steps queued on the call have gone out onto the line.
struct StepsProgress {
  bool all_gone = true;  // every step queued has gone: a touch tone once its last packet is sent
  int tones_to_go = 0;   // the touch tones (not the silences) queued that have not gone
  bool operator==(const StepsProgress&) const = default;
};

// What a call is placed with.
struct CallRequest {
  std::string target;                        // the URI called
  std::chrono::milliseconds ring_limit{0};   // from the INVITE to the answer: the modem's S7
  std::chrono::milliseconds reply_limit{0};  // from the INVITE to any reply at all
  SecretText password;  // the account's, for this call's digest answers; wiped when it ends
};

// An open line. Every call but the destructor returns at once: the work is done on the back
// end's own thread, and `changed` (given at the open) is called from there whenever the
// status changes.
class SipLine {
 public:
  // Hangs up a call that is up and waits for the far end's reply for at most HangUpLimit, then
  // stops the line's thread and lets go of the audio device; never fails.
  virtual ~SipLine() = default;
  // Places a call; a call that is still up is hung up first.
  virtual void Dial(const CallRequest& request) = 0;
  // Queues a step behind those queued: steps wait for the answer, then play back to back.
  virtual void Queue(const DialStep& step) = 0;
  // BYE when connected, CANCEL while ringing; drops the steps not yet played.
  virtual void HangUp() = 0;
  virtual CallStatus Status() = 0;
  // Milliseconds until the queued steps have all been played; 0 when none remain or no call
  // is connected.
  virtual int StepsLeftMs() = 0;
  // What of the steps queued on this call has gone out; a call that ended drops what it had
  // not sent, and then reads as all gone.
  virtual StepsProgress Steps() = 0;
};

inline constexpr std::chrono::milliseconds HangUpLimit{1000};

// What opening a line gave: the line, or the error number (68 without an audio device or
// without a network to place calls on).
struct SipOpening {
  std::unique_ptr<SipLine> line;
  int error = 0;
};

class SipBackEnd {
 public:
  virtual ~SipBackEnd() = default;
  // Opens a line, registered through `account` when it has one with a register interval; its
  // calls go through the account. A password given here is kept by the back end alone, for
  // the registration's digest answers, and wiped when the line closes.
  virtual SipOpening Open(const SipAccount& account, std::function<void()> changed) = 0;
};

// Wires in the back end used from now on (not owned; nullptr for none, where every open is 68).
void UseSip(SipBackEnd* back_end);
// The back end in use.
SipBackEnd& Sip();

}  // namespace quennick
