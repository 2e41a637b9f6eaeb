#include "program/recovery.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/main_screen.h"
#include "console/screen_text.h"
#include "control/errors.h"
#include "control/key_trap.h"
#include "control/text_catalogue.h"
#include "control/text_format.h"
#include "modem/channel.h"
#include "modem/modem_port.h"
#include "modem/port_spec.h"
#include "program/startup.h"
#include "settings/settings.h"
#include "settings/setup_dialog.h"

namespace quennick {
namespace {

ReportPlace report_place = ReportPlace::OnScreen;
int exit_status = 0;
// An error that the recovery explained after the menu, without the setup screen, so that the
// fresh start could try again. When that start meets the same error before the menu (the setup's
// reopen of the modem fails the same way the start's open does), the user has read it already:
// the setup follows at once.
std::optional<ErrorNumber> explained_after_menu;
// The error that the last recovery took from the login's check.
std::optional<ErrorNumber> failed_login;

// Between the key prompt and the discard of type-ahead, so that keys struck just before the
// report appeared do not answer it.
constexpr std::chrono::milliseconds ReportPause{300};

// The recovery's screen: the errors explained to the user, in the order in which they are
// tested, or any other error's standard text, in this colour at the top of a cleared screen.
// clang-format off
constexpr NumberedText Messages[] = {
    {ErrorNumber::BadFileNameOrNumber, text::ModemSettingsIncorrect.data()},
    {ErrorNumber::FileNotFound, text::BankFileNotFound.data()},
    {ErrorNumber::BadFileName, text::FileNameIncorrect.data()},
    {ErrorNumber::DeviceTimeout, text::WrongComPort.data()},
    {ErrorNumber::DeviceFault, text::DeviceFaultOrSpeaker.data()},
};
// clang-format on
static_assert(std::ranges::all_of(Messages, [](const NumberedText& message) {
  return FitsItsPlace({message.text});
}));
constexpr int MessageColour = 2;
// Below the message of an error that opening the port met: the ports that need no modem.
constexpr ScreenText WithoutModem{text::WithoutModem, MessageColour, {3, 1}};
static_assert(FitsItsPlace(WithoutModem));

// While the recovery runs the setup: a port specification that its text alone refuses when the
// setup reopens the port (empty, malformed) is explained again and the setup follows again,
// rather than the fatal report, since only another entry can mend it.
bool retry_refused_port = false;
struct PortRefusedAgain {
  ErrorNumber number;
};

// The message of `error_number`, or its standard text, at the top of a cleared screen; the
// ports that need no modem below it when opening the port failed; then a key.
void Explain(ErrorNumber error_number, bool port_failed) {
  const char* message = TextFor(Messages, error_number);
  ClearScreen();
  ShowText({message ? std::string_view(message) : ErrorText(error_number)});
  if (port_failed) ShowText(WithoutModem);
  WaitForKey();
}

void SetupUntilThePortIsTaken() {
  for (;;) {
    try {
      retry_refused_port = true;
      SetupDialog();
      retry_refused_port = false;
      return;
    } catch (const PortRefusedAgain& again) {
      SetColour(MessageColour);
      Explain(again.number, true);
    }
  }
}

}  // namespace

void BeginRun() {
  retry_refused_port = false;
  exit_status = 0;
  explained_after_menu.reset();
  failed_login.reset();
}

int ExitStatus() {
  return exit_status;
}

void SetReportPlace(ReportPlace place) {
  report_place = place;
}

void ErrorRecovery() {
  // An error in the login's check leads back to the login without a word, never to the setup
  // screen, which would show and save the settings for whoever failed to log in. The same
  // error at the next login ends the program with the report, at the login's own step.
  const bool from_login = LoginRunning();
  const bool login_failed_again = from_login && TakenError() == failed_login;
  failed_login = from_login ? std::optional(TakenError()) : std::nullopt;
  if (login_failed_again) FatalReport(TakenError());
  AtStep(Routine::ErrorRecovery, 1);
  SetColour(MessageColour);
  AtStep(Routine::ErrorRecovery, 2);
  DisableKeys();
  AtStep(Routine::ErrorRecovery, 3);
  if (from_login) {
    AtStep(Routine::ErrorRecovery, 4);
    ErrorHandled();
    return;
  }
  // The five numbers are distinct, so at most one message is shown. Any other error shows its
  // standard text the same way: starting again without a word would lose a failed save
  // unseen, or repeat a failing start for ever. Before the menu the setup screen follows, so
  // that the settings can be mended; with no screen there is nothing to show it on.
  const ErrorNumber error_number = TakenError();
  const char* message = TextFor(Messages, error_number);
  const bool port_failed = TakeModemOpenFailure();
  // InitScreen raises error 5 when the display cannot show the screen: with no screen the setup
  // cannot be shown either. Raised with the screen shown (a value that no operation can take),
  // it is explained like any other.
  if (error_number == ErrorNumber::IllegalFunctionCall && !ScreenIsSet()) {
    // The display back end has said on standard error why it shows nothing: that line stands
    // for the report, which would need the screen.
    exit_status = 1;
    EndProgram();
  }
  bool explained = !MenuReached() && error_number == explained_after_menu;
  explained_after_menu =
      MenuReached() && message == nullptr ? std::optional(error_number) : std::nullopt;
  if (!explained) Explain(error_number, port_failed);
  if (message != nullptr || !MenuReached()) SetupUntilThePortIsTaken();
  AtStep(Routine::ErrorRecovery, 4);
  ErrorHandled();
}

void FatalReport(ErrorNumber number) {
  if (retry_refused_port && TakeModemOpenFailure() &&
      ParsePortSpec(settings.port_spec).error == number) {
    retry_refused_port = false;
    throw PortRefusedAgain{number};
  }
  BeginEnding();
  ResetKeyTraps();  // every key, function keys included, now answers the key prompt
  const std::string line =
      FormatText(text::FatalReportLine, {{"error", ErrorText(number)}, {"address", Location()}});

  bool keys_readable = ScreenIsSet();
  bool on_screen = keys_readable && report_place == ReportPlace::OnScreen;
  if (keys_readable && !on_screen) RestoreScreen();
  if (on_screen) {
    EndLine();
    WriteLine(line);
  }
  std::printf("\r\n%s\r\n", line.c_str());
  std::fflush(stdout);

  try {
    CloseAllChannels();
  } catch (const RunTimeError&) {
  }
  ResetChannels();

  bool prompt = on_screen || (keys_readable && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO));
  if (prompt) {
    if (on_screen) {
      EndLine();
      ShowPrompt(ReturnToSystemPrompt);
    } else {
      const std::string_view text = ReturnToSystemPrompt.text;
      std::printf("\r\n%.*s", static_cast<int>(text.size()), text.data());
      std::fflush(stdout);
    }
    std::this_thread::sleep_for(ReportPause);
    DiscardKeys();
    WaitKey();
    if (on_screen) {
      EndLine();
    } else {
      std::printf("\r\n");
      std::fflush(stdout);
    }
  }
  EndProgram();
}

}  // namespace quennick
