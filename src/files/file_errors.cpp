/*
 * Turns an errno value into the program's error number by a table lookup, and raises it on
 * request. The errno value picks the row and the step picks one of three columns, because the same
 * refusal can mean different things when opening, creating or writing. The lookup itself changes
 * nothing, so it can be called without failing the operation.
 */
#include "files/file_errors.h"

#include <cerrno>

#include "control/errors.h"

namespace quennick {
namespace {

using enum ErrorNumber;

// The table's rows are filled by position, so these fields must keep the order of its columns.
struct HostError {
  int host_error;
  ErrorNumber when_opening_to_read;
  ErrorNumber when_creating;  // no free inode or entry for a new file: the directory is full, 67
  // Read, Write and Replace share this answer.
  ErrorNumber otherwise;
};

// clang-format off
constexpr HostError HostErrors[] = {
    {ENOENT,       FileNotFound,        PathFileAccessError, PathFileAccessError},
    {ENOTDIR,      FileNotFound,        PathFileAccessError, PathFileAccessError},
    {EISDIR,       PathFileAccessError, PathFileAccessError, PathFileAccessError},
    {EACCES,       PathFileAccessError, PathFileAccessError, PathFileAccessError},
    {EPERM,        PathFileAccessError, PathFileAccessError, PathFileAccessError},
    {ELOOP,        PathFileAccessError, PathFileAccessError, PathFileAccessError},
    {ENAMETOOLONG, PathFileAccessError, PathFileAccessError, PathFileAccessError},
    {EROFS,        PermissionDenied,    PermissionDenied,    PermissionDenied},
    {ETXTBSY,      PermissionDenied,    PermissionDenied,    PermissionDenied},
    {EAGAIN,       PermissionDenied,    PermissionDenied,    PermissionDenied},
    {EBUSY,        PermissionDenied,    PermissionDenied,    PermissionDenied},
    {EMFILE,       FileNotFound,        TooManyFiles,        TooManyFiles},
    {ENFILE,       FileNotFound,        TooManyFiles,        TooManyFiles},
    {ENOSPC,       DiskFull,            TooManyFiles,        DiskFull},
    {EDQUOT,       DiskFull,            TooManyFiles,        DiskFull},
    {EFBIG,        DiskFull,            DiskFull,            DiskFull},
    {ENOMEDIUM,    DiskNotReady,        DiskNotReady,        DiskNotReady},
    {ENXIO,        DiskNotReady,        DiskNotReady,        DiskNotReady},
    {ENODEV,       DiskNotReady,        DiskNotReady,        DiskNotReady},
    {EMEDIUMTYPE,  DiskMediaError,      DiskMediaError,      DiskMediaError},
};
// clang-format on

}  // namespace

ErrorNumber FileErrorNumber(FileStep step, int host_error) {
  for (const HostError& entry : HostErrors) {
    if (entry.host_error != host_error) continue;
    if (step == FileStep::OpenForReading) return entry.when_opening_to_read;
    // ENOSPC shows the difference: Create gives TooManyFiles, Write gives DiskFull.
    return step == FileStep::Create ? entry.when_creating : entry.otherwise;
  }
  // Reached by any value without a row, such as EIO.
  return DeviceIoError;
}

void RaiseFileError(FileStep step, int host_error) {
  // The header promises that this function does not return, so RaiseError must not return either.
  RaiseError(FileErrorNumber(step, host_error));
}

}  // namespace quennick
