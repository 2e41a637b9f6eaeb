/*
 * Sends a failed operation either to the recovery, by throwing, or to the fatal handler.
 * RaiseError chooses from flags that the install, ending and handled calls change. A taken error
 * stays recorded until ErrorHandled, so a second one before then goes to the fatal handler.
 */
#include "control/errors.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace quennick {
namespace {

bool handler_installed = false;
bool handler_active = false;
ErrorNumber taken_error{};
bool ending = false;
FatalHandler fatal_handler = nullptr;

// The step that runs now, for the fatal report's location.
int location_routine = 0;
int location_step = 0;

}  // namespace

const char* TextFor(std::span<const NumberedText> table, ErrorNumber number) {
  for (const NumberedText& entry : table) {
    if (entry.number == number) return entry.text;
  }
  return nullptr;
}

std::string_view ErrorText(ErrorNumber number) {
  for (const ErrorEntry& entry : ErrorTable) {
    if (entry.number == number) return entry.text;
  }
  return "Unprintable error";
}

void RemoveErrorHandler() {
  handler_installed = false;
  handler_active = false;
  taken_error = {};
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

ErrorNumber TakenError() {
  return taken_error;
}

void ErrorHandled() {
  taken_error = {};
  handler_active = false;
}

std::string Location() {
  char location[16];
  // The masks keep each half to four digits, so the text always fits: routine 3, step 12 gives
  // "0003:000C".
  std::snprintf(location, sizeof location, "%04X:%04X", location_routine & 0xFFFF,
                location_step & 0xFFFF);
  return location;
}

void RaiseError(ErrorNumber number) {
  // Tested first, so an error during the ending unwinds without replacing taken_error or reaching
  // the fatal handler.
  if (ending) throw RunTimeError{number};
  if (handler_active || !handler_installed) {
    // The spine installs the fatal report at start; it ends the program and never returns.
    if (fatal_handler != nullptr) fatal_handler(number);
    // Reached when no fatal handler is set or one returns, because this function must not return.
    std::abort();
  }
  taken_error = number;
  handler_active = true;
  throw RunTimeError{number};
}

void EndProgram() {
  throw ProgramEnd{};
}

}  // namespace quennick
