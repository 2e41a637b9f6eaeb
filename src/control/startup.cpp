#include "control/startup.h"

#include <new>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/main_screen.h"
#include "control/errors.h"
#include "control/key_trap.h"
#include "control/normal_exit.h"
#include "modem/channel.h"
#include "modem/dialing.h"
#include "modem/modem_port.h"
#include "password/password.h"
#include "settings/settings.h"
#include "settings/setup_dialog.h"
#include "sound/speaker.h"

namespace quennick {

std::string version_text;
std::string settings_file_name;

namespace {

constexpr Action KeyActions[] = {
    ClearStatus,      SetupDialog, HangUp,         DialBank,   SendAccountNumber,
    SendSecurityCode, SendDigits,  ChangePassword, NormalExit,
};

// Whether the current start has reached the idle loop; a start that fails before it with an
// error that has no message would fail the same way again.
bool reached_main_loop = false;

void ResetProgramState() {
  ResetSettings();
  version_text.clear();
  settings_file_name.clear();
  ResetChannels();
  RemoveErrorHandler();
  ResetKeyTraps();
}

// The one ending path: whatever was open is closed, the speaker silenced and the display is
// handed back. Nothing of it may throw: it runs after everything else has failed.
void EndingPath() noexcept {
  try {
    ResetChannels();
  } catch (...) {
  }
  try {
    SilenceSpeaker();
  } catch (...) {
  }
  try {
    RestoreScreen();
  } catch (...) {
  }
}

// Runs one stage of the program thread with an exhausted heap taken as error 7, under the same
// rule as any other run-time error: to ErrorRecovery when a handler is installed and idle,
// otherwise to the fatal report.
template <typename Stage>
void WithOutOfMemory(Stage stage) {
  try {
    stage();
  } catch (const std::bad_alloc&) {
    RaiseError(OutOfMemory);
  }
}

// StartUp, and again after each handled error, until an ending throws ProgramEnd.
void RestartUntilEnd() {
  ResetKeyTraps();
  int last_unhandled = 0;
  for (;;) {
    try {
      WithOutOfMemory(StartUp);
    } catch (const RunTimeError& error) {
      bool unhandled = !reached_main_loop && !ErrorHasMessage(error.number);
      bool repeats = unhandled && error.number == last_unhandled;
      last_unhandled = unhandled ? error.number : 0;
      WithOutOfMemory(ErrorRecovery);
      if (repeats) FatalReport(error.number);
    }
  }
}

}  // namespace

// No check point here: every key is Off from the reset (and was Off before it: StartUp is
// entered only from the top of the program thread, after ErrorRecovery's DisableKeys), so none
// could start an action until MainLoop's EnableKeys.
void StartUp() {
  ResetProgramState();
  reached_main_loop = false;
  InstallErrorHandler();
  version_text = " V1.2";
  settings_file_name = "BANK.DAT";
  InitScreen();
  ReadSettings();
  if (!settings.password.empty()) LoginCheck();
  ClearScreen();
  OpenModem();
  DrawMainScreen();
  MainLoop();
}

void MainLoop() {
  reached_main_loop = true;
  for (;;) {
    // Every check point of the pass can act: after the first pass the keys stay armed between
    // passes, and a key pressed before its binding is delivered at the check point after it.
    CheckKeys();
    EnableKeys();
    CheckKeys();
    if (PollKey() == "\x1b") NormalExit();
    for (int key = FirstTrappedKey; key <= LastTrappedKey; ++key) {
      CheckKeys();
      BindKey(key, KeyActions[key - FirstTrappedKey]);
    }
    CheckKeys();
    // Nothing is left to do until a key arrives: wait for one rather than spin.
    WaitForInput();
  }
}

int RunProgram() noexcept {
  try {
    try {
      RestartUntilEnd();
    } catch (const ProgramEnd&) {
      throw;
    } catch (...) {
      // A fault of the program itself, not of the user's settings or devices: the fatal report
      // of error 51, then the ending.
      FatalReport(InternalError);
    }
  } catch (...) {
    // ProgramEnd from the endings, or a failure inside the fatal report itself.
  }
  EndingPath();
  return 0;
}

}  // namespace quennick
