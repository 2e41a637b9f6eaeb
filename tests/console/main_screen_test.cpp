#include "console/main_screen.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/keyboard.h"
#include "control/private/key_trap_step.h"
#include "control/startup.h"
#include "support/console_fixture.h"

namespace quennick {
namespace {

using testing::ColourAt;
using testing::PixelAt;
using testing::Press;
using testing::TextAt;

class MainScreen : public testing::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    version_text = " V1.2";
  }
};

struct TextRow {
  int row, column, colour;
  const char* text;
};

TEST_F(MainScreen, DrawsEveryTextInItsPlaceAndColour) {
  DrawMainScreen();
  const TextRow layout[] = {
      {4, 27, 14, "Quennick V1.2"},         {6, 29, 15, CreditLine},
      {9, 14, 1, "F2 - Clear Status"},      {9, 39, 5, "F6 - Transmit Account Number"},
      {11, 14, 2, "F3 - Setup System"},     {11, 39, 6, "F7 - Transmit Security Code"},
      {13, 14, 3, "F4 - Hang Up Line"},     {13, 39, 7, "F8 - Transmit Touch Tone's"},
      {15, 14, 4, "F5 - Dial the Bank"},    {15, 39, 8, "F9 - Change Your Password"},
      {17, 30, 9, "ESCAPE - Exit Program"}, {19, 34, 14, "Status Window"},
  };
  for (const TextRow& t : layout) {
    std::string text = t.text;
    EXPECT_EQ(TextAt(t.row, t.column, static_cast<int>(text.size())), text);
    for (int i = 0; i < static_cast<int>(text.size()); ++i) {
      if (text[i] != ' ') {
        EXPECT_EQ(ColourAt(t.row, t.column + i), t.colour) << text;
      }
    }
    EXPECT_EQ(TextAt(t.row, t.column - 1, 1), " ") << text;
  }
  EXPECT_EQ(std::string(CreditLine).size(), 23u);
  EXPECT_EQ(CursorAt().row, 20);
  EXPECT_EQ(CursorAt().column, 1);
  EXPECT_EQ(CurrentColour(), 14);
}

struct Frame {
  int x1, y1, x2, y2, colour;
};

TEST_F(MainScreen, DrawsTheThreeFramesToThePixel) {
  DrawMainScreen();
  const Frame frames[] = {{90, 60, 540, 123, 12}, {86, 58, 544, 125, 9}, {100, 152, 535, 180, 1}};
  for (const Frame& f : frames) {
    for (int x = f.x1; x <= f.x2; ++x) {
      ASSERT_EQ(PixelAt(x, f.y1), f.colour) << x;
      ASSERT_EQ(PixelAt(x, f.y2), f.colour) << x;
    }
    for (int y = f.y1; y <= f.y2; ++y) {
      ASSERT_EQ(PixelAt(f.x1, y), f.colour) << y;
      ASSERT_EQ(PixelAt(f.x2, y), f.colour) << y;
    }
  }
  EXPECT_EQ(PixelAt(88, 90), 0);    // between the two menu frames
  EXPECT_EQ(PixelAt(300, 170), 0);  // inside the status window
}

TEST_F(MainScreen, DrawingItAgainChangesNoPixel) {
  DrawMainScreen();
  std::string once = testing::ScreenPixels();
  DrawMainScreen();
  EXPECT_EQ(testing::ScreenPixels(), once);
}

TEST_F(MainScreen, ClearStatusBlanksColumns14To66AndKeepsTheFrame) {
  DrawMainScreen();
  std::string frame_only = testing::ScreenPixels();
  for (int row : {21, 22}) {
    PlaceCursor(row, 1);
    SetColour(4);
    WriteText(std::string(80, '#'));
  }
  DrawMainScreen();
  SetColour(6);
  ClearStatus();
  EXPECT_EQ(TextAt(21, 14, 53), std::string(53, ' '));
  EXPECT_EQ(TextAt(22, 14, 53), std::string(53, ' '));
  EXPECT_EQ(TextAt(21, 1, 12), std::string(12, '#'));
  EXPECT_EQ(TextAt(22, 68, 13), std::string(13, '#'));
  for (int y = 152; y <= 180; ++y) {
    EXPECT_EQ(PixelAt(100, y), 1) << y;
    EXPECT_EQ(PixelAt(535, y), 1) << y;
  }
  EXPECT_EQ(CurrentColour(), 6);
  EXPECT_EQ(CursorAt().row, 23);
  EXPECT_EQ(CursorAt().column, 1);
  (void)frame_only;
}

TEST_F(MainScreen, WaitForKeyCoversCheckingModemAndTakesAnyKeyWhole) {
  PlaceCursor(22, 28);
  WriteLine("Checking Modem Please Wait");
  ArmKey(5);
  Press(Char('x'));  // waiting before the wait starts: it returns at once
  WaitForKey();
  EXPECT_EQ(TextAt(22, 28, 33), " Press a key to continue         ");
  EXPECT_EQ(ColourAt(22, 29), 1);
  EXPECT_EQ(KeyStateOf(5), KeyState::Off);
  EXPECT_EQ(CurrentColour(), 1);
  EXPECT_EQ(CursorAt().row, 23);

  Press(FunctionKey(5));  // disarmed: an ordinary key, taken whole
  Press(Char('y'));
  WaitForKey();
  EXPECT_EQ(PollKey(), "y");
}

}  // namespace
}  // namespace quennick
