#include "control/errors.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace quennick {
namespace {

bool handler_installed = false;
bool handler_active = false;
int error_number = 0;
bool ending = false;
FatalHandler fatal_handler = nullptr;

// The step that runs now, for the fatal report's location.
int location_routine = 0;
int location_step = 0;

// clang-format off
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

}  // namespace

const char* TextFor(std::span<const NumberedText> table, int number) {
  for (const NumberedText& entry : table) {
    if (entry.number == number) return entry.text;
  }
  return nullptr;
}

std::string_view ErrorText(int number) {
  const char* text = TextFor(ErrorTexts, number);
  return text ? text : "Unprintable error";
}

void RemoveErrorHandler() {
  handler_installed = false;
  handler_active = false;
  error_number = 0;
  ending = false;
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

void SetFatalHandler(FatalHandler handler) {
  fatal_handler = handler;
}

int ErrorNumber() {
  return error_number;
}

void ErrorHandled() {
  error_number = 0;
  handler_active = false;
}

std::string Location() {
  char location[16];
  std::snprintf(location, sizeof location, "%04X:%04X", location_routine & 0xFFFF,
                location_step & 0xFFFF);
  return location;
}

void RaiseError(int number) {
  if (ending) throw RunTimeError{number};
  if (handler_active || !handler_installed) {
    // The spine installs the fatal report at start; it ends the program and never returns.
    if (fatal_handler != nullptr) fatal_handler(number);
    std::abort();
  }
  error_number = number;
  handler_active = true;
  throw RunTimeError{number};
}

void EndProgram() {
  throw ProgramEnd{};
}

}  // namespace quennick
