#include <gtest/gtest.h>

#include "console/console.h"
#include "support/headless_display.h"

namespace quennick {
namespace {

using testing::TextAt;

TEST(Console, WritesText) {
  testing::HeadlessDisplay display;
  testing::FreshConsole(display);
  InitScreen();
  PlaceCursor(3, 5);
  WriteText("Hello");
  EXPECT_EQ(TextAt(3, 5, 5), "Hello");
}

}  // namespace
}  // namespace quennick
