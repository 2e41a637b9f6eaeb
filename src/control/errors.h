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
// is installed and not already busy, otherwise to FatalReport. Once the ending path has begun
// it only throws RunTimeError, which the ending path drops.
[[noreturn]] void RaiseError(int number);

// Ends the program: everything in progress is abandoned, channels are closed, the speaker is
// silenced, the display is restored, and RunProgram returns status 0.
[[noreturn]] void EndProgram();

// A new run of the program: exit status 0, no error explained yet.
void BeginRun();
// The status with which the program ends: 0, or 1 when it could not show its screen at all.
int ExitStatus();

// The handler's state, reset by StartUp and installed by its step 2. RemoveErrorHandler also
// forgets that an ending had begun: a new run of the program.
void RemoveErrorHandler();
void InstallErrorHandler();
bool HandlerActive();
// The program is ending: errors from here on raise no report of their own.
void BeginEnding();

// Shows what went wrong, lets the user correct the settings where that can help, and returns so
// that the caller resumes at StartUp. Entered only from RunProgram after a RunTimeError. Error 5
// before any screen could be shown ends the program with status 1 and no report: the display
// back end has already said why on standard error.
void ErrorRecovery();

// Reports an error that could not be handled and ends the program.
[[noreturn]] void FatalReport(int number);

// The routines whose steps the fatal report's location names: "RRRR:SSSS" in hexadecimal is
// the routine's number and the step's number within it, counted from 1.
enum class Routine { StartUp = 1, MainLoop = 2, ErrorRecovery = 3, NormalExit = 4 };
// Marks the step that now runs; an action started by a function key counts as part of the
// step of the routine in which it started.
void AtStep(Routine routine, int step);

// Where the fatal report reaches the user. OnScreen (the window's way, and the default): at
// the cursor on the program's screen and also on standard output, with the key wait in the
// program's screen. AfterRestore (the terminal's way): on standard output once the display
// has been handed back, so that it stays on the terminal; the key wait only when standard
// input and output are both a terminal.
enum class ReportPlace { OnScreen, AfterRestore };
void SetReportPlace(ReportPlace place);

// True for the five errors that ErrorRecovery explains to the user before the setup screen.
bool ErrorHasMessage(int number);

// The standard text of an error number, "Unprintable error" for one without a text.
std::string_view ErrorText(int number);

}  // namespace quennick
