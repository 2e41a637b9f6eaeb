#pragma once
// Run-time errors and the endings of the program. A failing operation calls RaiseError, which
// throws; only the top of the program thread catches, and it runs ErrorRecovery there.
#include <span>
#include <string>
#include <string_view>

namespace quennick {

// The error table: every run-time error that the program raises, with its number (1 to 255),
// its name and the standard text that the fatal report shows. Each stands here once.
// clang-format off
#define QUENNICK_ERRORS(X)                               \
  X(5,  IllegalFunctionCall,  "Illegal function call")   \
  X(7,  OutOfMemory,          "Out of memory")           \
  X(24, DeviceTimeout,        "Device timeout")          \
  X(25, DeviceFault,          "Device fault")            \
  X(51, InternalError,        "Internal error")          \
  X(52, BadFileNameOrNumber,  "Bad file name or number") \
  X(53, FileNotFound,         "File not found")          \
  X(54, BadFileMode,          "Bad file mode")           \
  X(55, FileAlreadyOpen,      "File already open")       \
  X(57, DeviceIoError,        "Device I/O error")        \
  X(61, DiskFull,             "Disk full")               \
  X(62, InputPastEndOfFile,   "Input past end of file")  \
  X(64, BadFileName,          "Bad file name")           \
  X(67, TooManyFiles,         "Too many files")          \
  X(68, DeviceUnavailable,    "Device unavailable")      \
  X(70, PermissionDenied,     "Permission denied")       \
  X(71, DiskNotReady,         "Disk not ready")          \
  X(72, DiskMediaError,       "Disk-media error")        \
  X(75, PathFileAccessError,  "Path/File access error")  \
  X(76, PathNotFound,         "Path not found")
// clang-format on

// A run-time error by its name; static_cast<int> gives its number.
enum class ErrorNumber : int {
#define QUENNICK_ERROR_NAME(number, name, text) name = number,
  QUENNICK_ERRORS(QUENNICK_ERROR_NAME)
#undef QUENNICK_ERROR_NAME
};

// One row of the error table.
struct ErrorEntry {
  ErrorNumber number;
  std::string_view name;
  std::string_view text;
};
inline constexpr ErrorEntry ErrorTable[] = {
#define QUENNICK_ERROR_ENTRY(number, name, text) {ErrorNumber::name, #name, text},
    QUENNICK_ERRORS(QUENNICK_ERROR_ENTRY)
#undef QUENNICK_ERROR_ENTRY
};

// Thrown by RaiseError while a handler is installed; caught only by RunProgram.
struct RunTimeError {
  ErrorNumber number;
};

// Thrown by EndProgram to unwind to RunProgram, which then runs the ending path.
struct ProgramEnd {};

// Fails the current operation with error `number`: to the recovery when a handler is installed
// and not already busy, otherwise to the fatal handler. Once the ending path has begun it only
// throws RunTimeError, which the ending path drops.
[[noreturn]] void RaiseError(ErrorNumber number);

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
using FatalHandler = void (*)(ErrorNumber number);
void SetFatalHandler(FatalHandler handler);

// The error that the handler has taken and not yet finished with; asked only while
// HandlerActive().
ErrorNumber TakenError();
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

// A table of texts by error number (the recovery's messages), and the text of `number` in it;
// nullptr when it has none.
struct NumberedText {
  ErrorNumber number;
  const char* text;
};
const char* TextFor(std::span<const NumberedText> table, ErrorNumber number);

// The standard text of an error from the table, "Unprintable error" for a number outside it.
std::string_view ErrorText(ErrorNumber number);

}  // namespace quennick
