/*
 * Diverts standard error into an in-memory file until Release restores it and, if asked, replays
 * the text.
 */
#include "sound/sdl/held_standard_error.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

namespace quennick {

HeldStandardError::HeldStandardError() {
  std::fflush(stderr);
  held_ = memfd_create("quennick-stderr", MFD_CLOEXEC);
  // At -1 nothing is diverted, and Release skips the restore.
  saved_ = held_ >= 0 ? fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0) : -1;
  if (saved_ >= 0) dup2(held_, STDERR_FILENO);
}

void HeldStandardError::Release(bool pass_on) {
  if (saved_ >= 0) {
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
    if (pass_on) {
      char buffer[4096];
      ssize_t length;
      // pread takes its own offset: the writes left the shared file position at the end.
      for (off_t at = 0; (length = pread(held_, buffer, sizeof buffer, at)) > 0; at += length) {
        if (write(STDERR_FILENO, buffer, static_cast<std::size_t>(length)) != length) break;
      }
    }
  }
  if (held_ >= 0) close(held_);
  held_ = -1;
}

}  // namespace quennick
