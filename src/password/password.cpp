#include "password/password.h"

#include <chrono>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/line_editor.h"
#include "console/main_screen.h"
#include "control/errors.h"
#include "control/key_trap.h"
#include "modem/channel.h"
#include "modem/modem_port.h"
#include "settings/password_hash.h"
#include "settings/settings.h"
#include "sound/music.h"

namespace quennick {
namespace {

// How long the fake "Welcome to DOS!" stays on the screen.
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

// Compares a typed entry with the stored password and wipes the entry before it says.
bool MatchesStored(std::string entry) {
  TypedEntry typed(std::move(entry));
  return PasswordMatches(typed.Text(), settings.password);
}

void AskAt(int row, int column, int colour) {
  ClearScreen();
  PlaceCursor(row, column);
  SetColour(colour);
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
  AskAt(5, 10, 10);
  if (!MatchesStored(ReadLinePlain("Enter Your Password :", true))) IntruderExit();
  ClearScreen();
}

void ChangePassword() {
  CheckKeys();
  for (;;) {
    DisableKeys();
    AskAt(10, 5, 2);
    if (!MatchesStored(ReadFieldWithQuery("Enter Your OLD Password", true))) IntruderExit();
    AskAt(10, 5, 4);
    TypedEntry new_entry(ReadFieldWithQuery("Enter Your NEW Password", true));
    AskAt(10, 5, 3);
    bool verified = [&] {
      TypedEntry verify(ReadFieldWithQuery("Verify Your Password", true));
      return EntriesMatch(new_entry.Text(), verify.Text());
    }();
    if (verified) {
      settings.password = HashPassword(new_entry.Text());
      break;
    }
    ClearScreen();
    SetColour(3);
    PlaceCursor(10, 15);
    WriteLine("Password Verify Failure, Please Re-Enter your password");
    WaitForKey();
  }
  WriteSettings();
  ClearScreen();
  ReadSettings();
  OpenModem();
  DrawMainScreen();
}

void IntruderExit() {
  CloseForIntruder();
  // The screen keeps the prompt at which the wrong password was typed while the tune plays.
  PlayMusic(AlarmTune);
  ClearScreen();
  PlaceCursor(5, 33);
  SetColour(14);
  WriteLine("Welcome to DOS!");
  std::this_thread::sleep_for(IntruderPause);
  CloseForIntruder();
  EndProgram();
}

}  // namespace quennick
