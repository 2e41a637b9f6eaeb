#pragma once
// The host's file errors (errno values) as the program's error numbers.
#include "control/errors.h"

namespace quennick {

// What the program was doing with the settings file when the host refused.
enum class FileStep {
  OpenForReading,  // opening the file to read it
  Read,            // reading its bytes
  Create,          // checking the old file, and opening it or creating the new one
  Write,           // writing, flushing or closing the file
  Replace,         // putting the new file in the old one's place
};

// The error number for host error `host_error` at `step`: 53 for a missing file, 75 for a path
// that may not be used that way, 70 for write protection and locks, 67 for no free descriptor
// (53 when opening to read) and, when creating, for no free inode or directory entry, 61 for a
// full disk or quota while writing, 71 and 72 for absent and unknown media, and 57 for any other
// failure.
ErrorNumber FileErrorNumber(FileStep step, int host_error);

// Fails the current operation with FileErrorNumber's error for `host_error` at `step`.
[[noreturn]] void RaiseFileError(FileStep step, int host_error);

}  // namespace quennick
