#include "control/errors.h"

#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>
#include <thread>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/main_screen.h"
#include "control/key_trap.h"
#include "control/startup.h"
#include "modem/channel.h"
#include "settings/setup_dialog.h"

namespace quennick {
namespace {

bool handler_installed = false;
bool handler_active = false;
int error_number = 0;
bool ending = false;
ReportPlace report_place = ReportPlace::OnScreen;
int exit_status = 0;
// An error that the recovery explained after the menu, without the setup screen, so that the
// fresh start could try again. When that start meets the same error before the menu (the setup's
// reopen of the modem fails the same way the start's open does), the user has read it already:
// the setup follows at once. 0 when none.
int explained_after_menu = 0;

// The step that runs now, for the fatal report's location.
int location_routine = 0;
int location_step = 0;

// The error that InitScreen raises when the display cannot show the screen: with no screen the
// setup cannot be shown, so it ends with the fatal report. Raised with the screen shown (a value
// that no operation can take), it is explained like any other.
constexpr int IllegalFunctionCall = 5;

// Between the key prompt and the discard of type-ahead, so that keys struck just before the
// report appeared do not answer it.
constexpr std::chrono::milliseconds ReportPause{300};

struct NumberedText {
  int number;
  const char* text;
};

// The errors explained to the user, in the order in which they are tested.
// clang-format off
constexpr NumberedText Messages[] = {
    {52, "Modem Settings Incorrect"},
    {53, "File BANK.DAT Not Found"},
    {64, "File Name Incorrect"},
    {24, "Wrong Com Port or Inactive"},
    {25, "Device Fault or Speaker Setting Incorrect"},
};

constexpr NumberedText ErrorTexts[] = {
    {5, "Illegal function call"},
    {7, "Out of memory"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {57, "Device I/O error"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {75, "Path/File access error"},
    {76, "Path not found"},
};
// clang-format on

template <std::size_t N>
const char* TextFor(const NumberedText (&table)[N], int number) {
  for (const NumberedText& entry : table) {
    if (entry.number == number) return entry.text;
  }
  return nullptr;
}

}  // namespace

std::string_view ErrorText(int number) {
  const char* text = TextFor(ErrorTexts, number);
  return text ? text : "Unprintable error";
}

bool ErrorHasMessage(int number) {
  return TextFor(Messages, number) != nullptr;
}

void RemoveErrorHandler() {
  handler_installed = false;
  handler_active = false;
  error_number = 0;
  ending = false;
}

void BeginRun() {
  exit_status = 0;
  explained_after_menu = 0;
}

int ExitStatus() {
  return exit_status;
}

void InstallErrorHandler() {
  handler_installed = true;
}

bool HandlerActive() {
  return handler_active;
}

void BeginEnding() {
  ending = true;
}

void AtStep(Routine routine, int step) {
  location_routine = static_cast<int>(routine);
  location_step = step;
}

void SetReportPlace(ReportPlace place) {
  report_place = place;
}

void RaiseError(int number) {
  if (ending) throw RunTimeError{number};
  if (handler_active || !handler_installed) FatalReport(number);
  error_number = number;
  handler_active = true;
  throw RunTimeError{number};
}

void EndProgram() {
  throw ProgramEnd{};
}

void ErrorRecovery() {
  AtStep(Routine::ErrorRecovery, 1);
  SetColour(2);
  AtStep(Routine::ErrorRecovery, 2);
  DisableKeys();
  AtStep(Routine::ErrorRecovery, 3);
  // The five numbers are distinct, so at most one message is shown. Any other error shows its
  // standard text the same way: starting again without a word would lose a failed save
  // unseen, or repeat a failing start for ever. Before the menu the setup screen follows, so
  // that the settings can be mended; with no screen there is nothing to show it on.
  const char* message = TextFor(Messages, error_number);
  if (error_number == IllegalFunctionCall && !ScreenIsSet()) {
    // The display back end has said on standard error why it shows nothing: that line stands
    // for the report, which would need the screen.
    exit_status = 1;
    EndProgram();
  }
  bool explained = !MenuReached() && error_number == explained_after_menu;
  explained_after_menu = MenuReached() && message == nullptr ? error_number : 0;
  if (!explained) {
    ClearScreen();
    WriteLine(message ? std::string_view(message) : ErrorText(error_number));
    WaitForKey();
  }
  if (message != nullptr || !MenuReached()) SetupDialog();
  AtStep(Routine::ErrorRecovery, 4);
  error_number = 0;
  handler_active = false;
}

void FatalReport(int number) {
  ending = true;
  ResetKeyTraps();  // every key, function keys included, now answers the key prompt
  char location[16];
  std::snprintf(location, sizeof location, "%04X:%04X", location_routine & 0xFFFF,
                location_step & 0xFFFF);
  std::string line = std::string(ErrorText(number)) + " in " + "line " + "No line number in " +
                     "module " + "QUENNICK" + " at address " + location;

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
      WriteText("Hit any key to return to system");
    } else {
      std::printf("\r\nHit any key to return to system");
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
