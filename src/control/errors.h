#pragma once
// Run-time errors and the endings of the program. A failing operation calls RaiseError, which
// throws; only the top of the program thread catches, and it runs ErrorRecovery there.
#include <string_view>

namespace quennick {

// The errors that the top of the program thread raises itself: an exhausted heap, and anything
// else that reached it unhandled.
constexpr int OutOfMemory = 7;
constexpr int InternalError = 51;

// Thrown by RaiseError while a handler is installed; caught only by RunProgram.
struct RunTimeError {
  int number;
};

// Thrown by EndProgram to unwind to RunProgram, which then runs the ending path.
struct ProgramEnd {};

// Fails the current operation with error `number` (1 to 255): to ErrorRecovery when a handler
// is installed and not already busy, otherwise to FatalReport.
[[noreturn]] void RaiseError(int number);

// Ends the program: everything in progress is abandoned, channels are closed, the speaker is
// silenced, the display is restored, and RunProgram returns status 0.
[[noreturn]] void EndProgram();

// The handler's state, reset by StartUp and installed by its step 2.
void RemoveErrorHandler();
void InstallErrorHandler();
bool HandlerActive();

// Shows the message of a recognised error, lets the user correct the settings, and returns so
// that the caller resumes at StartUp. Entered only from RunProgram after a RunTimeError.
void ErrorRecovery();

// Reports an error that could not be handled and ends the program.
[[noreturn]] void FatalReport(int number);

// True for the five errors that ErrorRecovery explains to the user before the setup screen.
bool ErrorHasMessage(int number);

// The standard text of an error number, "Unprintable error" for one without a text.
std::string_view ErrorText(int number);

}  // namespace quennick
