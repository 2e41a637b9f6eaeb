#pragma once
// Runs one operation of the program and tells which run-time error it raised. The error handler
// is installed again afterwards, so that the next operation's error is taken too.
#include <functional>
#include <optional>
#include <ostream>

#include "control/errors.h"

namespace quennick {

// An error in a failed expectation: its number and its name.
inline void PrintTo(ErrorNumber number, std::ostream* out) {
  *out << static_cast<int>(number);
  for (const ErrorEntry& entry : ErrorTable) {
    if (entry.number == number) *out << " (" << entry.name << ")";
  }
}

namespace testing {

// The number of `error`, or 0 for none.
inline int NumberOf(std::optional<ErrorNumber> error) {
  return error ? static_cast<int>(*error) : 0;
}

// The error number that `operation` raises, or 0 when it raises none.
inline int ErrorFrom(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RunTimeError& error) {
    RemoveErrorHandler();
    InstallErrorHandler();
    return static_cast<int>(error.number);
  }
  return 0;
}

}  // namespace testing
}  // namespace quennick
