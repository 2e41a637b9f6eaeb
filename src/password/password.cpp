#include "password/password.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "console/console.h"
#include "console/line_editor.h"
#include "console/main_screen.h"
#include "console/screen_text.h"
#include "control/errors.h"
#include "control/key_trap.h"
#include "control/text_catalogue.h"
#include "modem/channel.h"
#include "modem/modem_port.h"
#include "settings/password_hash.h"
#include "settings/settings.h"
#include "sound/music.h"
#include "sound/speaker.h"

namespace quennick {
namespace {

// The password screens: each prompt on a screen of its own, the verify failure, and the
// intruder's fake prompt of the system.
constexpr ScreenText LoginPrompt{text::LoginPrompt, 10, {5, 10}};
constexpr ScreenText OldPasswordPrompt{text::OldPasswordPrompt, 2, {10, 5}};
constexpr ScreenText NewPasswordPrompt{text::NewPasswordPrompt, 4, {10, 5}};
constexpr ScreenText VerifyPrompt{text::VerifyPrompt, 3, {10, 5}};
constexpr ScreenText VerifyFailure{text::VerifyFailure, 3, {10, 15}};
constexpr ScreenText IntruderGreeting{text::IntruderGreeting, 14, {5, 33}};
// A stored hash whose costs no check runs: the prompt's place and colour, and the way out.
constexpr ScreenText UncheckableStored[] = {
    {text::StoredUncheckable, 10, {5, 10}},
    {text::StoredResetHow, 10, {7, 10}},
    {text::StoredResetAfter, 10, {8, 10}},
};
static_assert(FitsItsPlace(LoginPrompt) && FitsItsPlace(OldPasswordPrompt) &&
              FitsItsPlace(NewPasswordPrompt) && FitsItsPlace(VerifyPrompt) &&
              FitsItsPlace(VerifyFailure) && FitsItsPlace(IntruderGreeting) &&
              std::ranges::all_of(UncheckableStored, FitsItsPlace));

// How long the intruder's greeting stays on the screen.
constexpr std::chrono::milliseconds IntruderPause{1000};

// A typed password: its bytes are wiped when it goes, on every path out of the dialog.
class TypedEntry {
 public:
  explicit TypedEntry(std::string text) : text_(std::move(text)) {}
  ~TypedEntry() { WipeText(text_); }
  TypedEntry(const TypedEntry&) = delete;
  TypedEntry& operator=(const TypedEntry&) = delete;
  const std::string& Text() const { return text_; }

 private:
  std::string text_;
};

char Upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Compares a typed entry with the stored password and wipes the entry before it says. The touch
// tones still to play wait meanwhile, so that none goes out after a wrong password's Enter;
// they play on after a right one.
bool MatchesStored(std::string entry) {
  TypedEntry typed(std::move(entry));
  PauseTones();
  bool matches = PasswordMatches(typed.Text(), settings.password);
  if (matches) ResumeTones();
  return matches;
}

// A stored password that no check can run ends the program with a word on how to reset it,
// before anything is asked: no entry could open it.
void EndIfUncheckable() {
  if (PasswordCheckable(settings.password)) return;
  ClearScreen();
  for (const ScreenText& line : UncheckableStored) ShowText(line);
  WaitForKey();
  EndProgram();
}

// Clears the screen for the prompt and places it; the read writes it.
std::string_view AskAt(const ScreenText& prompt) {
  ClearScreen();
  PlaceText(prompt);
  return prompt.text;
}

// Closes the modem port for an ending. A close that fails must not lead anywhere but the end:
// the port is dropped instead, and the error is not reported.
void CloseForIntruder() {
  try {
    CloseAllChannels();
  } catch (const RunTimeError&) {
    ResetChannels();
  }
}

}  // namespace

bool EntriesMatch(std::string_view first, std::string_view second) {
  if (first.size() != second.size()) return false;
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (Upper(first[i]) != Upper(second[i])) return false;
  }
  return true;
}

void LoginCheck() {
  EndIfUncheckable();
  if (!MatchesStored(ReadLinePlain(AskAt(LoginPrompt), true))) IntruderExit();
  ClearScreen();
}

void ChangePassword() {
  CheckKeys();
  for (;;) {
    DisableKeys();
    EndIfUncheckable();
    if (!MatchesStored(ReadFieldWithQuery(AskAt(OldPasswordPrompt), true))) IntruderExit();
    TypedEntry new_entry(ReadFieldWithQuery(AskAt(NewPasswordPrompt), true));
    bool verified = [&] {
      TypedEntry verify(ReadFieldWithQuery(AskAt(VerifyPrompt), true));
      return EntriesMatch(new_entry.Text(), verify.Text());
    }();
    if (verified) {
      settings.password = HashPassword(new_entry.Text());
      break;
    }
    ClearScreen();
    ShowText(VerifyFailure);
    WaitForKey();
  }
  WriteSettings();
  ClearScreen();
  ReadSettings();
  OpenModem(settings.port_spec, settings.modem_setup, settings.bank_phone);
  DrawMainScreen();
}

void IntruderExit() {
  CloseForIntruder();
  // Nothing more of what was dialled goes out after a wrong password (the touch tones of TONE:
  // would otherwise play on under the tune).
  DropTones();
  // The screen keeps the prompt at which the wrong password was typed while the tune plays.
  PlayMusic(AlarmTune);
  ClearScreen();
  ShowText(IntruderGreeting);
  std::this_thread::sleep_for(IntruderPause);
  CloseForIntruder();
  EndProgram();
}

}  // namespace quennick
