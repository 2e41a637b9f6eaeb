// ModemPort on a telephone line over SIP: the command lines are read as a Hayes modem reads
// them. The first dial command places the call, later ones send their digits as touch tones on
// it, a hang-up ends it; the status window follows the call as it goes.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/screen_text.h"
#include "control/errors.h"
#include "modem/dial_command.h"
#include "modem/hayes_reader.h"
#include "modem/private/modem_channel.h"
#include "modem/sip_account.h"
#include "modem/sip_line.h"

namespace quennick {
namespace {

using Clock = std::chrono::steady_clock;

// The program's own limits: libre gives up on a target that never answers only after 32 s.
constexpr std::chrono::milliseconds RingLimit{30000};
constexpr std::chrono::milliseconds ReplyLimit{4000};
// A command line longer than a modem keeps is ignored, as HayesReader ignores it.
constexpr std::size_t LongestLine = 1024;
constexpr int DeviceUnavailable = 68;

// The status window's two rows; its columns are the console's.
constexpr int StatusRow = 21;
constexpr int DetailRow = 22;
constexpr int ProgressColour = 11;
constexpr int FailureColour = 12;

struct CallText {
  CallState state;
  CallEnd end;
  const char* text;  // nullptr: nothing to show
  int colour;
};

// clang-format off
constexpr CallText CallTexts[] = {
    {CallState::Calling,   CallEnd::None,        "Calling",     ProgressColour},
    {CallState::Ringing,   CallEnd::None,        "Ringing",     ProgressColour},
    {CallState::Connected, CallEnd::None,        "Connected",   ProgressColour},
    {CallState::Ended,     CallEnd::HungUpHere,  nullptr,       0},
    {CallState::Ended,     CallEnd::HungUpThere, "Hung up",     FailureColour},
    {CallState::Ended,     CallEnd::Busy,        "Busy",        FailureColour},
    {CallState::Ended,     CallEnd::NotFound,    "Not found",   FailureColour},
    {CallState::Ended,     CallEnd::NoAnswer,    "No answer",   FailureColour},
    {CallState::Ended,     CallEnd::LineLost,    "Line lost",   FailureColour},
    {CallState::Ended,     CallEnd::Refused,     "Call failed", FailureColour},
};
// clang-format on

struct AccountText {
  AccountFileState state;
  const char* headline;
  const char* advice;  // followed by the file's path
};

// clang-format off
constexpr AccountText AccountTexts[] = {
    {AccountFileState::Absent,       "No SIP account is set up",        "Write it into "},
    {AccountFileState::OpenToOthers, "SIP account refused: others can read it", "chmod 600 "},
    {AccountFileState::Unreadable,   "SIP account cannot be read",      "Check "},
    {AccountFileState::Malformed,    "SIP account line not understood", "Check "},
};
// clang-format on

// The status line's text in full width, centred, cut where it would leave the window.
std::string Centred(std::string_view text) {
  text = text.substr(0, StatusWidth);
  std::string line((StatusWidth - text.size()) / 2, ' ');
  line += text;
  line.resize(StatusWidth, ' ');
  return line;
}

// The account file's path as the status window has room for it: the home directory as "~", and
// a path too long for the line cut to its last folder.
std::string ShownPath(std::string_view before) {
  std::string path = SipAccountPath();
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] == '/' && path.starts_with(std::string(home) + "/")) {
    std::string shown(1, '~');
    shown += std::string_view(path).substr(std::strlen(home));
    path = std::move(shown);
  }
  constexpr std::string_view Tail = ".../quennick/sip-account";
  if (before.size() + path.size() > StatusWidth) path = Tail;
  return path;
}

void WriteStatus(int row, int colour, std::string_view text) {
  PlaceCursor(row, StatusFirstColumn);
  SetColour(colour);
  WriteText(Centred(text));
}

class SipChannel : public ModemChannel {
 public:
  SipChannel(std::string target, AccountFile account)
      : target_(std::move(target)), account_(std::move(account)) {}

  int Open() {
    // Only a registration, which answers its registrar again and again, needs the password for
    // as long as the line is open; a call is given its own and wipes it when it ends.
    SipAccount given = account_.state == AccountFileState::Usable ? account_.account : SipAccount{};
    if (given.register_s == 0) given.password.Wipe();
    // A changed status is drawn by the program thread, which the wake sends round its loop.
    SipOpening opening = Sip().Open(given, [] { WakeForNews(); });
    given.password.Wipe();
    account_.account.password.Wipe();
    line_ = std::move(opening.line);
    if (line_ == nullptr) return opening.error ? opening.error : DeviceUnavailable;
    account_problem_ = AccountProblem();
    return 0;
  }

  void Send(std::string_view bytes) override {
    for (char byte : bytes) {
      if (byte == '\r') {
        if (!overlong_) ReadLine();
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

  void ShowProgress() override {
    if (account_problem_) {
      account_problem_ = false;
      ShowAccountProblem();
      return;
    }
    CallStatus status = line_->Status();
    if (status == shown_) return;
    bool registration_only =
        status.call == shown_.call && status.state == shown_.state && status.end == shown_.end;
    shown_ = status;
    if (registration_only) {
      ShowRegistration(status);
      return;
    }
    for (const CallText& entry : CallTexts) {
      if (entry.state != status.state || entry.end != status.end || entry.text == nullptr) continue;
      std::string text = entry.text;
      if (status.end == CallEnd::Refused && status.sip_code != 0)
        text += " (" + std::to_string(status.sip_code) + ")";
      WriteStatus(StatusRow, entry.colour, text);
    }
  }

 private:
  // An account file that is there but refused stops every call, so that a call meant to go
  // through the account never goes out without it.
  bool AccountProblem() const {
    switch (account_.state) {
      case AccountFileState::Usable:
        return false;
      case AccountFileState::Absent:
        return target_.empty();
      default:
        return true;
    }
  }

  bool CallUp() {
    CallState state = line_->Status().state;
    return state == CallState::Calling || state == CallState::Ringing ||
           state == CallState::Connected;
  }

  void ReadLine() {
    std::vector<HayesEvent> events = reader_.Feed(line_text_ + "\r");
    std::optional<std::string> dial = DialStringOf(line_text_);
    bool call_up = CallUp();
    bool dialled_here = false;
    for (const HayesEvent& event : events) {
      switch (event.kind) {
        case HayesEventKind::HangUp:
          if (call_up) line_->HangUp();
          call_up = false;
          break;
        case HayesEventKind::Tone:
        case HayesEventKind::Pause:
          if (dialled_here) break;  // the digits of the number called
          if (!call_up && dial) {
            call_up = PlaceCall(*dial);
            dialled_here = true;
          } else if (call_up) {
            line_->Queue(
                {event.kind == HayesEventKind::Tone ? event.digit : '\0', event.duration_ms});
          }
          break;
        case HayesEventKind::Setting:
        case HayesEventKind::Reset:
          break;
      }
    }
    if (dial && !dialled_here && !call_up) PlaceCall(*dial);
  }

  // Calls `target_`, or the dialled number at the account's domain; false when there is no
  // account to call through.
  bool PlaceCall(const std::string& dial_string) {
    if (AccountProblem()) {
      account_problem_ = true;
      return false;
    }
    std::string uri = target_;
    if (uri.empty()) {
      const SipAccount& account = account_.account;
      std::string scheme = account.address.starts_with("sips:") ? "sips:" : "sip:";
      uri = scheme + DialledNumber(dial_string) + "@" + account.domain;
    }
    CallRequest request{uri, RingLimit, ReplyLimit, {}};
    if (account_.state == AccountFileState::Usable) {
      // The password is read again for each call, so that none is kept between calls.
      AccountFile fresh = ReadSipAccountFile(SipAccountPath());
      if (fresh.state != AccountFileState::Usable) {
        account_.state = fresh.state;
        account_problem_ = true;
        return false;
      }
      request.password = fresh.account.password;
    }
    line_->Dial(request);
    return true;
  }

  static void ShowRegistration(const CallStatus& status) {
    if (status.registration == Registration::Registered) {
      WriteStatus(StatusRow, ProgressColour, "Registered");
    } else if (status.registration == Registration::Failed) {
      std::string text = "Registration failed";
      if (status.registration_code != 0)
        text += " (" + std::to_string(status.registration_code) + ")";
      WriteStatus(StatusRow, FailureColour, text);
    }
  }

  void ShowAccountProblem() {
    for (const AccountText& entry : AccountTexts) {
      if (entry.state != account_.state) continue;
      WriteStatus(StatusRow, FailureColour, entry.headline);
      WriteStatus(DetailRow, FailureColour, std::string(entry.advice) + ShownPath(entry.advice));
    }
  }

  std::string target_;  // the URI of "SIP:<uri>", or empty for the account's calls
  AccountFile account_;
  std::unique_ptr<SipLine> line_;
  HayesReader reader_;
  std::string line_text_;
  bool overlong_ = false;
  bool account_problem_ = false;
  CallStatus shown_;
};

}  // namespace

std::unique_ptr<ModemChannel> OpenSipChannel(const PortSpec& spec) {
  AccountFile account = ReadSipAccountFile(SipAccountPath());
  // With a URI of its own the port needs no account; one that is set up is still used.
  auto channel = std::make_unique<SipChannel>(spec.device, std::move(account));
  if (int error = channel->Open()) RaiseError(error);
  return channel;
}

}  // namespace quennick
