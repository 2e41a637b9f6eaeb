/*
 * Checks that FileErrorNumber turns each listed errno into the expected number for the file step
 * that met it, by running a table of errnos through the open, create, write and replace steps.
 */
#include "files/file_errors.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

namespace quennick {
namespace {

struct Mapping {
  int host_error;
  int reading;   // when opening to read
  int creating;  // when checking, opening or creating the file to write
  int writing;   // when writing or replacing
};

// The step can change the number: ENOSPC is 61 when reading or writing but 67 when creating.
const Mapping Mappings[] = {
    {ENOENT, 53, 75, 75},    {EISDIR, 75, 75, 75},      {EACCES, 75, 75, 75}, {EPERM, 75, 75, 75},
    {EROFS, 70, 70, 70},     {ETXTBSY, 70, 70, 70},     {EAGAIN, 70, 70, 70}, {EMFILE, 53, 67, 67},
    {ENFILE, 53, 67, 67},    {ENOSPC, 61, 67, 61},      {EDQUOT, 61, 67, 61}, {EFBIG, 61, 61, 61},
    {ENOMEDIUM, 71, 71, 71}, {EMEDIUMTYPE, 72, 72, 72}, {EIO, 57, 57, 57},    {EUCLEAN, 57, 57, 57},
    {ENOMEM, 57, 57, 57},
};

int NumberFor(FileStep step, int host_error) {
  return static_cast<int>(FileErrorNumber(step, host_error));
}

TEST(FileErrors, HostErrorsBecomeTheProgramsErrorNumbers) {
  for (const Mapping& mapping : Mappings) {
    SCOPED_TRACE(strerrorname_np(mapping.host_error));
    EXPECT_EQ(NumberFor(FileStep::OpenForReading, mapping.host_error), mapping.reading);
    EXPECT_EQ(NumberFor(FileStep::Create, mapping.host_error), mapping.creating);
    for (FileStep step : {FileStep::Write, FileStep::Replace}) {
      EXPECT_EQ(NumberFor(step, mapping.host_error), mapping.writing);
    }
  }
  // The table has no column for the Read step, so this one pair is checked apart.
  EXPECT_EQ(NumberFor(FileStep::Read, EIO), 57);
}

}  // namespace
}  // namespace quennick
