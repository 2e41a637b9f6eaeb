#pragma once
// A fresh console on the headless display, for tests that call the console's routines on the
// test thread. Keys for a line read must be queued before the read, which waits for them.
#include <gtest/gtest.h>

#include "console/console.h"
#include "console/console_private.h"
#include "control/errors.h"
#include "control/key_trap.h"
#include "support/headless_display.h"
#include "support/run_time_error.h"

namespace quennick::testing {

class ConsoleTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FreshConsole(display);
    InitScreen();
    InstallErrorHandler();
  }
  void TearDown() override {
    RemoveErrorHandler();
    UseDisplay(nullptr);
  }

  static int ErrorFrom(const std::function<void()>& operation) {
    return testing::ErrorFrom(operation);
  }

  HeadlessDisplay display;
};

}  // namespace quennick::testing
