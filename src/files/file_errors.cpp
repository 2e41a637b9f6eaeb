#include "files/file_errors.h"

#include <cerrno>

#include "control/errors.h"

namespace quennick {
namespace {

struct HostError {
  int host_error;
  int when_opening_to_read;
  int when_creating;  // a new file without a free inode or entry: the directory is full, 67
  int otherwise;
};

constexpr HostError HostErrors[] = {
    {ENOENT, 53, 75, 75},       {ENOTDIR, 53, 75, 75},     {EISDIR, 75, 75, 75},
    {EACCES, 75, 75, 75},       {EPERM, 75, 75, 75},       {ELOOP, 75, 75, 75},
    {ENAMETOOLONG, 75, 75, 75}, {EROFS, 70, 70, 70},       {ETXTBSY, 70, 70, 70},
    {EAGAIN, 70, 70, 70},       {EBUSY, 70, 70, 70},       {EMFILE, 53, 67, 67},
    {ENFILE, 53, 67, 67},       {ENOSPC, 61, 67, 61},      {EDQUOT, 61, 67, 61},
    {EFBIG, 61, 61, 61},        {ENOMEDIUM, 71, 71, 71},   {ENXIO, 71, 71, 71},
    {ENODEV, 71, 71, 71},       {EMEDIUMTYPE, 72, 72, 72},
};

constexpr int OtherFailure = 57;  // "Device I/O error"

}  // namespace

int FileErrorNumber(FileStep step, int host_error) {
  for (const HostError& entry : HostErrors) {
    if (entry.host_error != host_error) continue;
    if (step == FileStep::OpenForReading) return entry.when_opening_to_read;
    return step == FileStep::Create ? entry.when_creating : entry.otherwise;
  }
  return OtherFailure;
}

void RaiseFileError(FileStep step, int host_error) {
  RaiseError(FileErrorNumber(step, host_error));
}

}  // namespace quennick
