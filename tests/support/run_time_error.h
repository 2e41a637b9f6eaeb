#pragma once
// Runs one operation of the program and tells which run-time error it raised. The error handler
// is installed again afterwards, so that the next operation's error is taken too.
#include <functional>

#include "control/errors.h"

namespace quennick::testing {

// The error number that `operation` raises, or 0 when it raises none.
inline int ErrorFrom(const std::function<void()>& operation) {
  try {
    operation();
  } catch (const RunTimeError& error) {
    RemoveErrorHandler();
    InstallErrorHandler();
    return error.number;
  }
  return 0;
}

}  // namespace quennick::testing
