#pragma once
// The one error handler and the fatal report.

namespace quennick {

// Shows what went wrong, lets the user correct the settings where that can help, and returns so
// that the caller resumes at StartUp. Entered only from RunProgram after a RunTimeError. Error 5
// before any screen could be shown ends the program with status 1 and no report: the display
// back end has already said why on standard error.
void ErrorRecovery();

// A new run of the program: exit status 0, no error explained yet.
void BeginRun();
// The status with which the program ends: 0, or 1 when it could not show its screen at all.
int ExitStatus();

// Reports an error that could not be handled and ends the program. Installed as RaiseError's
// fatal handler by the reset of every start. One error is not fatal: a port specification whose
// text the setup's reopen refuses while the recovery runs the setup, which the recovery then
// explains again, followed by the setup again.
[[noreturn]] void FatalReport(int number);

// Where the fatal report reaches the user. OnScreen (the window's way, and the default): at
// the cursor on the program's screen and also on standard output, with the key wait in the
// program's screen. AfterRestore (the terminal's way): on standard output once the display
// has been handed back, so that it stays on the terminal; the key wait only when standard
// input and output are both a terminal.
enum class ReportPlace { OnScreen, AfterRestore };
void SetReportPlace(ReportPlace place);

}  // namespace quennick
