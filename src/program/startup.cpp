#include "program/startup.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include "console/console.h"
#include "console/display.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/main_screen.h"
#include "control/errors.h"
#include "control/identity.h"
#include "control/key_trap.h"
#include "modem/channel.h"
#include "modem/modem_port.h"
#include "password/password.h"
#include "program/dialing.h"
#include "program/normal_exit.h"
#include "program/recovery.h"
#include "settings/settings.h"
#include "settings/setup_dialog.h"
#include "sound/speaker.h"

namespace quennick {

namespace {

constexpr Action KeyActions[] = {
    ClearStatus,      SetupDialog, HangUp,         DialBank,   SendAccountNumber,
    SendSecurityCode, SendDigits,  ChangePassword, NormalExit,
};

// Whether the current start has reached the idle loop: an error before it leads to the setup
// screen, since the fresh start would meet it again.
bool reached_main_loop = false;
// Whether the current start is in its login, from its prompt to its return.
bool login_running = false;

// An ending asked for from outside (the window closed, a signal) may come mid-call: the exit's
// modem lines go out first, for at most EndingSendLimit, so that the modem is left on hook.
void SendExitLinesBriefly() {
  HoldEndRequests();  // so that the sends may wait for the line
  std::mutex lock;
  std::condition_variable changed;
  bool sent = false;
  std::thread limit([&] {
    std::unique_lock held(lock);
    if (!changed.wait_for(held, EndingSendLimit, [&] { return sent; })) EndWaitsNow();
  });
  try {
    if (Channel1() != nullptr) {
      SendExitLines();
      CloseAllChannels();
    }
  } catch (...) {
    // A port that fails now is dropped below like any other.
  }
  {
    std::lock_guard held(lock);
    sent = true;
  }
  changed.notify_all();
  limit.join();
}

// The one ending path: the keys disarmed, whatever is open closed (a serial port's DTR drops),
// the speaker silenced, the display handed back. Nothing of it may throw: it runs after
// everything else has failed.
void EndingPath() noexcept {
  BeginEnding();
  ResetKeyTraps();
  try {
    if (EndRequested()) SendExitLinesBriefly();
  } catch (...) {
  }
  ResetChannels();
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
    RaiseError(ErrorNumber::OutOfMemory);
  }
}

// StartUp, and again after each handled error, until an ending throws ProgramEnd.
void RestartUntilEnd() {
  ResetKeyTraps();
  for (;;) {
    try {
      WithOutOfMemory(StartUp);
    } catch (const RunTimeError&) {
      // Every pass through the recovery waits for a key, so a failing start cannot cycle.
      WithOutOfMemory(ErrorRecovery);
    }
  }
}

}  // namespace

void ResetProgramState() {
  ResetSettings();
  ResetIdentity();
  ResetChannels();
  SilenceSpeaker();
  RemoveErrorHandler();
  SetFatalHandler(FatalReport);
  ResetKeyTraps();
}

// No check point here: every key is Off from the reset (and was Off before it: StartUp is
// entered only from the top of the program thread, after ErrorRecovery's DisableKeys), so none
// could start an action until MainLoop's EnableKeys.
void StartUp() {
  AtStep(Routine::StartUp, 1);
  ResetProgramState();
  reached_main_loop = false;
  login_running = false;
  AtStep(Routine::StartUp, 2);
  InstallErrorHandler();
  AtStep(Routine::StartUp, 3);
  SetIdentity();
  AtStep(Routine::StartUp, 4);
  InitScreen();
  AtStep(Routine::StartUp, 5);
  ReadSettings();
  AtStep(Routine::StartUp, 6);
  if (!settings.password.empty()) {
    login_running = true;
    LoginCheck();
    login_running = false;
  }
  AtStep(Routine::StartUp, 7);
  ClearScreen();
  AtStep(Routine::StartUp, 8);
  OpenModem(settings.port_spec, settings.modem_setup, settings.bank_phone);
  AtStep(Routine::StartUp, 9);
  DrawMainScreen();
  AtStep(Routine::StartUp, 10);
  MainLoop();
}

bool MenuReached() {
  return reached_main_loop;
}

bool LoginRunning() {
  return login_running;
}

void MainLoop() {
  reached_main_loop = true;
  for (;;) {
    AtStep(Routine::MainLoop, 1);
    // Every check point of the pass can act: after the first pass the keys stay armed between
    // passes, and a key pressed before its binding is delivered at the check point after it.
    CheckKeys();
    EnableKeys();
    AtStep(Routine::MainLoop, 2);
    CheckKeys();
    // Ctrl+C or Ctrl+Break ends the program as it does in a line read: the way out when the
    // exit's own modem lines keep failing.
    if (WaitForBreak(std::chrono::steady_clock::now())) {
      ResetKeyTraps();  // the armed function keys answer the break's key prompt too
      BreakAtMenu();
    }
    if (PollKey() == "\x1b") NormalExit();
    AtStep(Routine::MainLoop, 3);
    for (int key = FirstTrappedKey; key <= LastTrappedKey; ++key) {
      CheckKeys();
      BindKey(key, KeyActions[key - FirstTrappedKey]);
    }
    AtStep(Routine::MainLoop, 4);
    CheckKeys();
    // A call's progress arrives while the loop waits; it is drawn here, where only the menu is
    // on the screen.
    ShowPortProgress();
    // Nothing is left to do until a key arrives: wait for one rather than spin.
    WaitForInput();
  }
}

int RunProgram() noexcept {
  BeginRun();
  try {
    try {
      RestartUntilEnd();
    } catch (const ProgramEnd&) {
      throw;
    } catch (...) {
      // A fault of the program itself, not of the user's settings or devices: the fatal report
      // of error 51, then the ending.
      FatalReport(ErrorNumber::InternalError);
    }
  } catch (...) {
    // ProgramEnd from the endings, or a failure inside the fatal report itself.
  }
  EndingPath();
  return ExitStatus();
}

}  // namespace quennick
