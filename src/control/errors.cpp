#include "control/errors.h"

#include <cstddef>
#include <cstdio>
#include <string>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/main_screen.h"
#include "control/key_trap.h"
#include "modem/channel.h"
#include "settings/setup_dialog.h"

namespace quennick {
namespace {

bool handler_installed = false;
bool handler_active = false;
int error_number = 0;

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
}

void InstallErrorHandler() {
  handler_installed = true;
}

bool HandlerActive() {
  return handler_active;
}

void RaiseError(int number) {
  if (handler_active || !handler_installed) FatalReport(number);
  error_number = number;
  handler_active = true;
  throw RunTimeError{number};
}

void EndProgram() {
  throw ProgramEnd{};
}

void ErrorRecovery() {
  SetColour(2);
  DisableKeys();
  // The five numbers are distinct, so at most one message is shown.
  if (const char* message = TextFor(Messages, error_number)) {
    ClearScreen();
    WriteLine(message);
    WaitForKey();
    SetupDialog();
  }
  error_number = 0;
  handler_active = false;
}

void FatalReport(int number) {
  std::string line = std::string(ErrorText(number)) +
                     " in line No line number in module QUENNICK at address 0000:" + [number] {
                       char hex[5];
                       std::snprintf(hex, sizeof hex, "%04X", number & 0xFFFF);
                       return std::string(hex);
                     }();
  ResetChannels();
  if (!ScreenIsSet()) {
    std::fprintf(stderr, "quennick: %s\n", line.c_str());
    EndProgram();
  }
  EndLine();
  WriteLine(line);
  EndLine();
  WriteText("Hit any key to return to system");
  DiscardKeys();
  WaitKey();
  EndLine();
  EndProgram();
}

}  // namespace quennick
