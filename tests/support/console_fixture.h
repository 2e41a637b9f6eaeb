#pragma once
// The tests' fixtures: every subsystem reset the same way (ResetAll), on the headless display.
// Keys for a line read must be queued before the read, which waits for them.
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/private/console_private.h"
#include "control/errors.h"
#include "control/key_trap.h"
#include "support/headless_display.h"
#include "support/run_time_error.h"

namespace quennick::testing {

// Every subsystem reset as a new run finds it, on the headless display.
class FreshProgramTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetAll(&display); }
  void TearDown() override { ResetAll(); }

  static int ErrorFrom(const std::function<void()>& operation) {
    return testing::ErrorFrom(operation);
  }

  HeadlessDisplay display;
};

// The same with the screen taken over and the error handler installed, for tests that call the
// console's routines on the test thread.
class ConsoleTest : public FreshProgramTest {
 protected:
  void SetUp() override {
    FreshProgramTest::SetUp();
    InitScreen();
    InstallErrorHandler();
  }
};

}  // namespace quennick::testing
