// ModemPort on a telephone line over SIP: the command lines are read as a Hayes modem reads
// them. A dial of the bank's number with no call up places the call, dial commands on the
// answered call send their digits as touch tones on it, a hang-up ends it; the status window
// follows the call as it goes. No other digits ever leave: not as a number called, and not
// queued while the call rings, to pour into the bank's menu once it answers.
#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/screen_text.h"
#include "control/errors.h"
#include "control/text_catalogue.h"
#include "control/text_format.h"
#include "modem/dial_command.h"
#include "modem/hayes_reader.h"
#include "modem/private/modem_channel.h"
#include "modem/sip_account.h"
#include "modem/sip_line.h"
#include "modem/sip_uri.h"

namespace quennick {
namespace {

using Clock = std::chrono::steady_clock;

// The program's own limit on a target that answers nothing at all, where libre would give up only
// after 32 s. The wait for the answer is the modem's S7.
constexpr std::chrono::milliseconds ReplyLimit{4000};
// A command line longer than a modem keeps is ignored, as HayesReader ignores it.
constexpr std::size_t LongestLine = 1024;

// The status window's two rows; its columns are the console's.
constexpr int StatusRow = 21;
constexpr int DetailRow = 22;
constexpr int ProgressColour = 11;
constexpr int FailureColour = 12;

struct CallText {
  CallState state;
  CallEnd end;
  std::string_view text;  // empty: nothing to show
  int colour;
};

// clang-format off
constexpr CallText CallTexts[] = {
    {CallState::Calling,   CallEnd::None,        text::Calling,    ProgressColour},
    {CallState::Ringing,   CallEnd::None,        text::Ringing,    ProgressColour},
    {CallState::Connected, CallEnd::None,        text::Connected,  ProgressColour},
    {CallState::Ended,     CallEnd::HungUpHere,  {},               0},
    {CallState::Ended,     CallEnd::HungUpThere, text::HungUp,     FailureColour},
    {CallState::Ended,     CallEnd::Declined,    text::Declined,   FailureColour},
    {CallState::Ended,     CallEnd::Busy,        text::Busy,       FailureColour},
    {CallState::Ended,     CallEnd::NotFound,    text::NotFound,   FailureColour},
    {CallState::Ended,     CallEnd::NoAnswer,    text::NoAnswer,   FailureColour},
    {CallState::Ended,     CallEnd::LineLost,    text::LineLost,   FailureColour},
    {CallState::Ended,     CallEnd::Refused,     text::CallFailed, FailureColour},
};
// clang-format on

struct AccountText {
  AccountFileState state;
  std::string_view headline;
  std::string_view advice;  // with the file's path at {path}
};

// clang-format off
constexpr AccountText AccountTexts[] = {
    {AccountFileState::Absent,       text::NoAccount,           text::NoAccountAdvice},
    {AccountFileState::OpenToOthers, text::AccountOpenToOthers, text::AccountOpenToOthersAdvice},
    {AccountFileState::OtherOwner,   text::AccountOtherOwner,   text::AccountOtherOwnerAdvice},
    {AccountFileState::SymbolicLink, text::AccountSymbolicLink, text::AccountSymbolicLinkAdvice},
    {AccountFileState::TooLong,      text::AccountTooLong,      text::CheckAccountAdvice},
    {AccountFileState::Unreadable,   text::AccountUnreadable,   text::CheckAccountAdvice},
    {AccountFileState::Malformed,    text::AccountMalformed,    text::CheckAccountAdvice},
};
// clang-format on

// Why the digits of a dial command did not go: its two rows.
struct DialRefusal {
  std::string_view headline;
  std::string_view advice;
};
constexpr DialRefusal NoCallText{text::NoCallUp, text::DialTheBank};
constexpr DialRefusal NotAnsweredText{text::WaitForAnswer, text::NothingSent};

// What a call or a registration that a refused certificate ended says.
struct TlsText {
  TlsFailure failure;
  std::string_view call;
  std::string_view registration;
};

// clang-format off
constexpr TlsText TlsTexts[] = {
    {TlsFailure::Untrusted, text::CallFailedUntrusted, text::RegistrationFailedUntrusted},
    {TlsFailure::OtherName, text::CallFailedOtherName, text::RegistrationFailedOtherName},
    {TlsFailure::Expired,   text::CallFailedExpired,   text::RegistrationFailedExpired},
};
// clang-format on

const TlsText* TlsTextOf(TlsFailure failure) {
  for (const TlsText& entry : TlsTexts)
    if (entry.failure == failure) return &entry;
  return nullptr;
}

std::string WithCode(std::string_view pattern, int code) {
  return FormatText(pattern, {{"code", std::to_string(code)}});
}

// The status line's text in full width, centred, cut where it would leave the window.
std::string Centred(std::string_view text) {
  text = text.substr(0, StatusWidth);
  std::string line((StatusWidth - text.size()) / 2, ' ');
  line += text;
  line.resize(StatusWidth, ' ');
  return line;
}

// The advice with the account file's path as the status window has room for it: the home
// directory as "~", and a path too long for the line cut to its last folder.
std::string AdviceWithPath(std::string_view advice) {
  std::string path = SipAccountPath();
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/' && path.starts_with(std::string(home) + "/")) {
    std::string shown(1, '~');
    shown += std::string_view(path).substr(std::strlen(home));
    path = std::move(shown);
  }
  if (FormatText(advice, {{"path", path}}).size() > StatusWidth) path = text::ShortAccountPath;
  return FormatText(advice, {{"path", path}});
}

void WriteStatus(int row, int colour, std::string_view text) {
  PlaceCursor(row, StatusFirstColumn);
  SetColour(colour);
  WriteText(Centred(text));
}

// The parts of an account that a line is opened with; the password is read for each call.
bool SameAccount(const SipAccount& a, const SipAccount& b) {
  return a.present == b.present && a.address == b.address && a.user == b.user &&
         a.domain == b.domain && a.auth_user == b.auth_user && a.outbound == b.outbound &&
         a.transport == b.transport && a.media == b.media && a.register_s == b.register_s;
}

// A text's two status lines: a text too long for one goes on both, broken after its colon where
// that fits, else at the last blank that does.
struct StatusLines {
  std::string_view first, second;
  bool both = false;
};
constexpr StatusLines BrokenForStatus(std::string_view text) {
  std::size_t cut = std::string_view::npos;
  if (text.size() > StatusWidth) {
    cut = text.find(": ");
    if (cut == std::string_view::npos || cut + 1 > StatusWidth ||
        text.size() - cut - 2 > StatusWidth)
      cut = text.rfind(' ', StatusWidth);
  }
  if (cut == std::string_view::npos) return {text, {}, false};
  std::size_t rest = text[cut] == ':' ? cut + 2 : cut + 1;
  return {text.substr(0, text[cut] == ':' ? cut + 1 : cut), text.substr(rest), true};
}

// Whether a text written on the status lines shows whole, with its named places as wide as
// their names: no code a text gives has more digits than "{code}" has characters.
constexpr bool FitsStatusLines(std::string_view text) {
  const StatusLines lines = BrokenForStatus(text);
  return lines.first.size() <= StatusWidth && lines.second.size() <= StatusWidth;
}
static_assert(std::ranges::all_of(CallTexts,
                                  [](const CallText& call) { return FitsStatusLines(call.text); }));
static_assert(std::ranges::all_of(TlsTexts, [](const TlsText& tls) {
  return FitsStatusLines(tls.call) && FitsStatusLines(tls.registration);
}));
static_assert(FitsStatusLines(text::CallFailedWithCode) && FitsStatusLines(text::Registered) &&
              FitsStatusLines(text::RegistrationFailed) &&
              FitsStatusLines(text::RegistrationFailedWithCode) &&
              FitsStatusLines(text::RegistrationRefused));
// The texts written one to a line; an advice's path shortened where the whole would not fit.
static_assert(std::ranges::all_of(AccountTexts, [](const AccountText& account) {
  constexpr std::size_t Place = std::string_view("{path}").size();
  return account.headline.size() <= StatusWidth &&
         account.advice.size() - Place + text::ShortAccountPath.size() <= StatusWidth;
}));
static_assert(std::ranges::all_of(std::initializer_list<DialRefusal>{NoCallText, NotAnsweredText},
                                  [](const DialRefusal& refusal) {
                                    return refusal.headline.size() <= StatusWidth &&
                                           refusal.advice.size() <= StatusWidth;
                                  }));

void WriteStatusLines(int colour, std::string_view text) {
  const StatusLines lines = BrokenForStatus(text);
  WriteStatus(StatusRow, colour, lines.first);
  if (lines.both) WriteStatus(DetailRow, colour, lines.second);
}

class SipChannel : public ModemChannel {
 public:
  SipChannel(std::string target, std::string_view bank_phone)
      : target_(std::move(target)),
        bank_dial_(DialStringOf("ATDT" + std::string(bank_phone) + ";").value_or("")) {
    line_text_.reserve(LongestLine);
  }

  // Opens the line on the account file as it is now; the error of a failed open.
  std::optional<ErrorNumber> Open(AccountFile account) {
    account_state_ = account.state;
    // Only a registration, which answers its registrar again and again, needs the password for
    // as long as the line is open; a call is given its own and wipes it when it ends.
    SipAccount given = account.state == AccountFileState::Usable ? account.account : SipAccount{};
    account.account.password.Wipe();
    if (given.register_s == 0) given.password.Wipe();
    // A changed status is drawn by the program thread, which the wake sends round its loop.
    SipOpening opening = Sip().Open(given, [] { WakeForNews(); });
    given.password.Wipe();
    line_account_ = given;
    line_ = std::move(opening.line);
    shown_ = {};
    if (line_ == nullptr) return opening.error;
    if (AccountProblem()) notice_ = Notice::Account;
    return std::nullopt;
  }

  void Send(std::string_view bytes) override {
    for (char byte : bytes) {
      if (byte == '\r') {
        if (!overlong_) ReadLine();
        sodium_memzero(line_text_.data(), line_text_.size());
        line_text_.clear();
        overlong_ = false;
      } else if (line_text_.size() < LongestLine) {
        line_text_ += byte;
      } else {
        overlong_ = true;
      }
    }
  }

  std::string_view LineEnd() const override { return "\r"; }

  // The digits already sent still go out before the hang-up, as a modem plays the dial string
  // it has taken; but never for longer than they take.
  void Close() override {
    Clock::time_point limit = Clock::now() + std::chrono::milliseconds(line_->StepsLeftMs());
    for (;;) {
      int left_ms = line_->StepsLeftMs();
      Clock::time_point now = Clock::now();
      if (left_ms <= 0 || now >= limit) break;
      if (WaitForBreak(std::min(limit, now + std::chrono::milliseconds(left_ms)))) BreakProgram();
    }
    line_.reset();
  }

  void AfterDigitsGoneOut(DigitsWatch watch) override {
    progress_.Drop();
    if (last_dial_ == LastDial::Refused) return;
    if (last_dial_ != LastDial::Queued) {
      watch.gone();
      return;
    }
    progress_.Watch(std::move(watch));
  }

  bool TellsDigitsEnd() const override { return true; }

  void ShowProgress() override {
    if (notice_ != Notice::None) {
      ShowNotice();
      return;
    }
    // Read before the status: a call that ends between the two reads as ended.
    StepsProgress steps = line_->Steps();
    CallStatus status = line_->Status();
    ShowCall(status);
    if (status.state != CallState::Connected) {
      progress_.Stop();  // they did not all go: the call's end says why
    } else {
      progress_.Update(steps.tones_to_go, steps.all_gone);
    }
  }

 private:
  // What the status window is to show next in place of the call's progress.
  enum class Notice { None, Account, NoCall, NotAnswered };
  // What became of the last dial command.
  enum class LastDial { None, Called, Queued, Refused };

  // An account file that is there but refused stops every call, so that a call meant to go
  // through the account never goes out without it.
  bool AccountProblem() const {
    switch (account_state_) {
      case AccountFileState::Usable:
        return false;
      case AccountFileState::Absent:
        return target_.empty();
      default:
        return true;
    }
  }

  void ReadLine() {
    reader_.Feed(line_text_);
    std::vector<HayesEvent> events = reader_.Feed("\r");
    std::optional<std::string> dial = DialStringOf(line_text_);
    // The dialled digits may be the security code.
    struct Wiped {
      std::optional<std::string>& dial;
      ~Wiped() {
        if (dial) sodium_memzero(dial->data(), dial->size());
      }
    } wiped{dial};
    CallState state = line_->Status().state;
    bool answered = state == CallState::Connected;
    bool up = answered || state == CallState::Calling || state == CallState::Ringing;
    if (answered) {
      int tones = static_cast<int>(std::count_if(events.begin(), events.end(), [](const auto& e) {
        return e.kind == HayesEventKind::Tone;
      }));
      if (tones > 0) progress_.Queuing(line_->Steps().tones_to_go, tones);
    }
    for (const HayesEvent& event : events) {
      if (event.kind == HayesEventKind::HangUp) {
        if (up) line_->HangUp();
        progress_.Drop();
        up = answered = false;
      } else if (answered &&
                 (event.kind == HayesEventKind::Tone || event.kind == HayesEventKind::Pause)) {
        line_->Queue({event.kind == HayesEventKind::Tone ? event.digit : '\0', event.duration_ms});
      } else if (answered && event.kind == HayesEventKind::QuietAnswer) {
        line_->Queue({.duration_ms = event.registers.answer_wait_s * 1000,
                      .quiet_ms = event.registers.quiet_ms});
      }
    }
    if (!dial) return;
    if (answered) {
      last_dial_ = LastDial::Queued;
    } else if (up) {
      Refuse(Notice::NotAnswered);
    } else if (*dial != bank_dial_) {
      Refuse(Notice::NoCall);
    } else {
      last_dial_ = PlaceCall(*dial) ? LastDial::Called : LastDial::Refused;
    }
  }

  void Refuse(Notice notice) {
    notice_ = notice;
    last_dial_ = LastDial::Refused;
  }

  // Calls `target_`, or the dialled number at the account's domain, through the account file
  // as it is now; false when it is refused.
  bool PlaceCall(const std::string& dial_string) {
    AccountFile fresh = ReadSipAccountFile(SipAccountPath());
    account_state_ = fresh.state;
    if (AccountProblem()) {
      notice_ = Notice::Account;
      return false;
    }
    SipAccount wanted = fresh.state == AccountFileState::Usable ? fresh.account : SipAccount{};
    if (notice_ == Notice::Account) notice_ = Notice::None;  // mended since
    // An account set up or changed since the open needs a line of its own.
    if (!SameAccount(wanted, line_account_)) {
      line_.reset();
      if (std::optional error = Open({fresh.state, wanted})) RaiseError(*error);
    }
    std::string uri = WithEscapedUser(target_);
    if (uri.empty()) {
      std::string scheme = wanted.address.starts_with("sips:") ? "sips:" : "sip:";
      uri = scheme + EscapedUriUser(DialledNumber(dial_string)) + "@" + wanted.domain;
    }
    // The password is read again for each call, so that none is kept between calls.
    CallRequest request{uri, std::chrono::seconds(reader_.Registers().answer_wait_s), ReplyLimit,
                        wanted.password};
    wanted.password.Wipe();
    fresh.account.password.Wipe();
    line_->Dial(request);
    return true;
  }

  void ShowCall(const CallStatus& status) {
    if (status == shown_) return;
    bool registration_only =
        status.call == shown_.call && status.state == shown_.state && status.end == shown_.end;
    shown_ = status;
    if (registration_only) {
      ShowRegistration(status);
      return;
    }
    for (const CallText& entry : CallTexts) {
      if (entry.state != status.state || entry.end != status.end || entry.text.empty()) continue;
      std::string text(entry.text);
      if (const TlsText* tls = TlsTextOf(status.tls_failure)) {
        text = tls->call;
      } else if (status.end == CallEnd::Refused && status.sip_code != 0) {
        text = WithCode(text::CallFailedWithCode, status.sip_code);
      }
      WriteStatusLines(entry.colour, text);
    }
  }

  static void ShowRegistration(const CallStatus& status) {
    if (status.registration == Registration::Registered) {
      WriteStatus(StatusRow, ProgressColour, text::Registered);
    } else if (status.registration == Registration::Failed) {
      std::string text(text::RegistrationFailed);
      if (const TlsText* tls = TlsTextOf(status.tls_failure)) {
        text = tls->registration;
      } else if (status.registration_code != 0) {
        text = WithCode(text::RegistrationFailedWithCode, status.registration_code);
      }
      WriteStatusLines(FailureColour, text);
    } else if (status.registration == Registration::Refused) {
      WriteStatusLines(FailureColour,
                       WithCode(text::RegistrationRefused, status.registration_code));
    }
  }

  void ShowNotice() {
    Notice notice = notice_;
    notice_ = Notice::None;
    if (notice == Notice::NoCall || notice == Notice::NotAnswered) {
      const DialRefusal& refusal = notice == Notice::NoCall ? NoCallText : NotAnsweredText;
      WriteStatus(StatusRow, FailureColour, refusal.headline);
      WriteStatus(DetailRow, FailureColour, refusal.advice);
      return;
    }
    for (const AccountText& entry : AccountTexts) {
      if (entry.state != account_state_) continue;
      WriteStatus(StatusRow, FailureColour, entry.headline);
      WriteStatus(DetailRow, FailureColour, AdviceWithPath(entry.advice));
    }
  }

  std::string target_;     // the URI of "SIP:<uri>", or empty for the account's calls
  std::string bank_dial_;  // the dial string of F5's command, which alone places a call
  AccountFileState account_state_ = AccountFileState::Absent;  // as last read
  SipAccount line_account_;  // what the line was opened with, without its password
  std::unique_ptr<SipLine> line_;
  HayesReader reader_;
  std::string line_text_;  // its room taken once and wiped after each line: it may hold a code
  bool overlong_ = false;
  Notice notice_ = Notice::None;
  LastDial last_dial_ = LastDial::None;
  DigitsProgress progress_;  // waits for the queued steps to go
  CallStatus shown_;
};

}  // namespace

std::unique_ptr<ModemChannel> OpenSipChannel(const PortSpec& spec, std::string_view bank_phone) {
  // With a URI of its own the port needs no account; one that is set up is still used.
  auto channel = std::make_unique<SipChannel>(spec.device, bank_phone);
  if (std::optional error = channel->Open(ReadSipAccountFile(SipAccountPath()))) RaiseError(*error);
  return channel;
}

}  // namespace quennick
