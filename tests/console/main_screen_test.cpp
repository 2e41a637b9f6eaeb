/*
 * Draws the menu and checks it as text, as one colour for each cell and as single pixels, then
 * checks what ClearStatus and WaitForKey leave on the screen. The tests draw or write first and
 * read the screen, the cursor and the current colour back afterwards. The expected text comes from
 * a file, while the expected colours and frame corners stand in the tests themselves.
 */
#include "console/main_screen.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "console/console.h"
#include "console/keyboard.h"
#include "control/identity.h"
#include "control/key_trap.h"
#include "control/text_catalogue.h"
#include "support/console_fixture.h"

namespace quennick {
namespace {

using testing::ColourAt;
using testing::PixelAt;
using testing::Press;
using testing::TextAt;

// The menu as a terminal shows it, in the file that the terminal tests compare their pane with;
// the file writes the version as @VERSION@.
std::string MenuPicture() {
  std::ifstream file(QUENNICK_FIXTURES_DIR "/menu_screen.txt", std::ios::binary);
  EXPECT_TRUE(file) << "no " QUENNICK_FIXTURES_DIR "/menu_screen.txt";
  std::ostringstream text;
  text << file.rdbuf();
  std::string picture = text.str();
  std::string_view placeholder = "@VERSION@";
  // Only the first placeholder is replaced. A version such as 1.2 is six characters shorter than
  // the placeholder, so the rest of that row moves six columns to the left.
  if (std::size_t at = picture.find(placeholder); at != std::string::npos) {
    picture.replace(at, placeholder.size(), VersionNumber);
  }
  return picture;
}

class MainScreen : public testing::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    version_text = std::string(" V") + VersionNumber;
  }
};

// The menu as a terminal pictures it: the texts, and the two frames and the status window as
// box-drawing characters; then each cell's colour.
TEST_F(MainScreen, DrawsTheWholeMenuInItsPlacesAndColours) {
  DrawMainScreen();
  EXPECT_EQ(testing::ScreenText(), MenuPicture());
  // The title's row, drawn at V1.2 below, is as long as the version makes it.
  std::string title_row(80, '.');
  // The title starts in column 27, which is index 26, and its spaces stay '.' like other empty
  // cells. E is colour 14 as a hex digit.
  for (std::size_t i = 0; i < ProgramName.size(); ++i) {
    if (ProgramName[i] != ' ') title_row[26 + i] = 'E';
  }
  std::string colours = R"(
................................................................................
................................................................................
................................................................................
..........................EEEEEEEE.EEEE.........................................
................................................................................
............................FFFFFFFFFF.FFFFFFF.FFFF.............................
................................................................................
..........9CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC9...........
..........9C.11.1.11111.111111........55.5.55555555.5555555.555555.C9...........
..........9C.......................................................C9...........
..........9C.22.2.22222.222222........66.6.66666666.66666666.6666..C9...........
..........9C.......................................................C9...........
..........9C.33.3.3333.33.3333........77.7.77777777.77777.777777...C9...........
..........9C.......................................................C9...........
..........9C.44.4.4444.444.4444.......88.8.888888.8888.88888888....C9...........
..........9CCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCCC9...........
.............................999999.9.9999.9999999..............................
................................................................................
.................................EEEEEE.EEEEEE..................................
............1111111111111111111111111111111111111111111111111111111.............
............1.....................................................1.............
............1.....................................................1.............
............1111111111111111111111111111111111111111111111111111111.............
................................................................................
................................................................................
)";
  // The text opens with a line break and each row takes 80 characters and its own break, so row 4
  // starts at 1 + 3 * 81 = 244. The erase below shifts every row by one and must come after this.
  colours.replace(1 + 3 * 81, 80, title_row);
  colours.erase(0, 1);  // the line break after the quote
  EXPECT_EQ(testing::ScreenColours(), colours);
  EXPECT_EQ(text::Credit.size(), 23u);
  EXPECT_EQ(CursorAt().row, 20);
  EXPECT_EQ(CursorAt().column, 1);
  EXPECT_EQ(CurrentColour(), 14);
}

struct Frame {
  int x1, y1, x2, y2, colour;
};

TEST_F(MainScreen, DrawsTheThreeFramesToThePixel) {
  DrawMainScreen();
  // Corners are in pixels, both ends included, and a cell is 8 by 8. The first frame's left edge
  // at x = 90 falls in column 90 / 8 + 1 = 12 and its top at y = 60 in row 8, where the colour map
  // has its first C.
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
  for (int row : {21, 22}) {
    PlaceCursor(row, 1);
    SetColour(4);
    WriteText(std::string(80, '#'));
  }
  // The '#' rows replaced the frame's sides, so the menu is drawn again to put them back. It
  // leaves the '#' outside the frame alone, which the checks below count on.
  DrawMainScreen();
  SetColour(6);
  ClearStatus();
  EXPECT_EQ(TextAt(21, 14, 53), std::string(53, ' '));
  EXPECT_EQ(TextAt(22, 14, 53), std::string(53, ' '));
  // Columns 13 and 67 are left out, because the frame's edges cross the '#' there. The pixel
  // checks at x = 100 and x = 535 cover those two columns instead.
  EXPECT_EQ(TextAt(21, 1, 12), std::string(12, '#'));
  EXPECT_EQ(TextAt(22, 68, 13), std::string(13, '#'));
  for (int y = 152; y <= 180; ++y) {
    EXPECT_EQ(PixelAt(100, y), 1) << y;
    EXPECT_EQ(PixelAt(535, y), 1) << y;
  }
  EXPECT_EQ(CurrentColour(), 6);
  EXPECT_EQ(CursorAt().row, 23);
  EXPECT_EQ(CursorAt().column, 1);
}

TEST_F(MainScreen, WaitForKeyCoversCheckingModemAndTakesAnyKeyWhole) {
  PlaceCursor(22, 28);
  WriteLine("Checking Modem Please Wait");
  ArmKey(5);
  Press(Char('x'));  // waiting before the wait starts: it returns at once
  WaitForKey();
  // The message fills columns 28 to 53, but the prompt ends in column 51. Without the blanks after
  // it, the last two letters of "Wait" would remain in columns 52 and 53.
  EXPECT_EQ(TextAt(22, 28, 33), " Press a key to continue         ");
  EXPECT_EQ(ColourAt(22, 29), 1);
  EXPECT_FALSE(InterceptKey(FunctionKey(5)));  // F5 disarmed: the key is not taken
  EXPECT_EQ(CurrentColour(), 1);
  EXPECT_EQ(CursorAt().row, 23);

  // F5 is a zero character with a scan code. If the wait took only part of it, or had left the
  // earlier 'x' in the queue, the poll below would not give "y".
  Press(FunctionKey(5));  // disarmed: an ordinary key, taken whole
  Press(Char('y'));
  WaitForKey();
  EXPECT_EQ(PollKey(), "y");
}

}  // namespace
}  // namespace quennick
