#pragma once
// Run-time errors and the endings of the program. A failing operation calls RaiseError, which
// throws; only the top of the program thread catches, and it runs ErrorRecovery there.
#include <span>
#include <string>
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

// Fails the current operation with error `number` (1 to 255): to the recovery when a handler
// is installed and not already busy, otherwise to the fatal handler. Once the ending path has begun
// it only throws RunTimeError, which the ending path drops.
[[noreturn]] void RaiseError(int number);

// Ends the program: everything in progress is abandoned, channels are closed, the speaker is
// silenced, the display is restored, and RunProgram returns status 0.
[[noreturn]] void EndProgram();

// The handler's state, reset by StartUp and installed by its step 2. RemoveErrorHandler also
// forgets that an ending had begun: a new run of the program.
void RemoveErrorHandler();
void InstallErrorHandler();
bool HandlerActive();
// The program is ending: errors from here on raise no report of their own.
void BeginEnding();

// What RaiseError calls when no handler can take the error: the fatal report, which the spine
// installs at start (it shows the report and ends the program, so it never returns).
using FatalHandler = void (*)(int number);
void SetFatalHandler(FatalHandler handler);

// The error that the handler has taken and not yet finished with; 0 when none.
int ErrorNumber();
// The handler has finished with its error: the next one is taken again.
void ErrorHandled();

// The routines whose steps the fatal report's location names: "RRRR:SSSS" in hexadecimal is
// the routine's number and the step's number within it, counted from 1.
enum class Routine { StartUp = 1, MainLoop = 2, ErrorRecovery = 3, NormalExit = 4, Setup = 5 };
// Marks the step that now runs; an action started by a function key counts as part of the
// step of the routine in which it started, except the setup, which marks its own steps so that
// an error it meets while the error handling runs it is reported at the step that failed.
void AtStep(Routine routine, int step);

// "RRRR:SSSS": the step marked last, for the fatal report.
std::string Location();

// A table of texts by error number (the standard texts here, the recovery's messages), and the
// text of `number` in it; nullptr when it has none.
struct NumberedText {
  int number;
  const char* text;
};
const char* TextFor(std::span<const NumberedText> table, int number);

// The standard text of an error number, "Unprintable error" for one without a text.
std::string_view ErrorText(int number);

}  // namespace quennick
