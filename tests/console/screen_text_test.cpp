#include "console/screen_text.h"

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "support/console_fixture.h"

namespace quennick {
namespace {

using testing::ColourAt;
using testing::TextAt;

class ScreenTexts : public testing::ConsoleTest {};

struct CentredCase {
  const char* name;
  std::string text;
  int column;
};

// Columns 14 to 66 hold 53 characters; of two middles the left one is taken, and a text too
// long for the window starts where the window does.
TEST_F(ScreenTexts, CentredTextsStandInTheStatusWindowsMiddle) {
  const CentredCase cases[] = {
      {"even remainder", "Your Account Number has been sent", 24},
      {"odd remainder goes left", "Your Security Code has been sent", 24},
      {"short", "Status Window", 34},
      {"one character", "x", 40},
      {"whole window", std::string(53, 'w'), 14},
      {"wider than the window", std::string(60, 'v'), 14},
  };
  for (const CentredCase& c : cases) {
    ClearScreen();
    ShowText({c.text, 3, CentredInStatus(12)});
    EXPECT_EQ(TextAt(12, c.column, static_cast<int>(c.text.size())), c.text) << c.name;
    EXPECT_EQ(TextAt(12, c.column - 1, 1), " ") << c.name;
    EXPECT_EQ(ColourAt(12, c.column), 3) << c.name;
  }
}

TEST_F(ScreenTexts, ATextWithATailIsPlacedAsOneAndEndsTheLine) {
  ShowText({"Status", 14, {4, 27}}, " Window");
  EXPECT_EQ(TextAt(4, 27, 13), "Status Window");
  EXPECT_EQ(ColourAt(4, 39), 14);
  EXPECT_EQ(CursorAt().row, 5);
  EXPECT_EQ(CursorAt().column, 1);

  // Centred by its whole length; 13 characters in 53 columns start at column 34.
  ShowText({"Stat", 2, CentredInStatus(8)}, "us Window");
  EXPECT_EQ(TextAt(8, 34, 13), "Status Window");
}

// The tail keeps its own fit rule: one that does not fit the rest of the row starts on the
// next, as a value written after a label always has.
TEST_F(ScreenTexts, ATailThatDoesNotFitStartsOnTheNextRow) {
  ShowText({"Number:", 5, {22, 40}}, std::string(35, '7'));
  EXPECT_EQ(TextAt(22, 40, 8), "Number: ");
  EXPECT_EQ(TextAt(23, 1, 35), std::string(35, '7'));
}

TEST_F(ScreenTexts, AtTheCursorInTheColourSet) {
  PlaceCursor(7, 20);
  SetColour(11);
  ShowPrompt({"Hit a key"});
  EXPECT_EQ(TextAt(7, 20, 9), "Hit a key");
  EXPECT_EQ(ColourAt(7, 28), 11);
  EXPECT_EQ(CursorAt().row, 7);
  EXPECT_EQ(CursorAt().column, 29);
  ShowText({"!"});
  EXPECT_EQ(TextAt(7, 29, 1), "!");
  EXPECT_EQ(CursorAt().row, 8);
}

TEST_F(ScreenTexts, PlaceTextSetsColourAndCursorAndWritesNothing) {
  const std::string before = testing::ScreenPixels();
  PlaceText({"Enter Digits To Send:", 7, CentredInStatus(21)});
  EXPECT_EQ(testing::ScreenPixels(), before);
  EXPECT_EQ(CurrentColour(), 7);
  EXPECT_EQ(CursorAt().row, 21);
  EXPECT_EQ(CursorAt().column, 30);
}

TEST_F(ScreenTexts, APlaceOffTheScreenIsError5) {
  EXPECT_EQ(ErrorFrom([] { ShowText({"x", 1, {26, 1}}); }), 5);
  EXPECT_EQ(ErrorFrom([] { ShowText({"x", 16, {1, 1}}); }), 5);
}

// From the first pixel of the leftmost cell to the last of the longest reach; texts at the
// cursor have no place to count.
TEST(TextBounds, CoverTheCellsOfEveryPlacedText) {
  const ScreenText texts[] = {
      {"abc", 1, {9, 14}},
      {"a longer one", 1, {15, 39}},  // reaches column 50
      {"centred", 1, CentredInStatus(12)},
      {"at the cursor, far longer than any", 1, AtCursor},
  };
  const PixelBounds bounds = TextBounds(texts);
  EXPECT_EQ(bounds.left, 104);
  EXPECT_EQ(bounds.top, 64);
  EXPECT_EQ(bounds.right, 399);
  EXPECT_EQ(bounds.bottom, 119);
}

struct FitCase {
  const char* name;
  ScreenText text;
  bool on_screen;  // whole on its row, by column 80
  bool in_status;  // whole inside the status window
};

// The checks that every table of texts passes where it is defined: a text must end by column 80
// of its row, and a status text within columns 14 to 66 of row 21 or 22.
TEST(TextFits, ATextFitsItsPlaceWhenItEndsInsideIt) {
  const std::string status_wide(53, 's');
  const std::string row_wide(80, 'r');
  const FitCase cases[] = {
      {"ends in column 80", {"abc", 1, {5, 78}}, true, false},
      {"ends in column 81", {"abc", 1, {5, 79}}, false, false},
      {"a whole row", {row_wide, 1, {1, 1}}, true, false},
      {"row 25", {"abc", 1, {25, 1}}, true, false},
      {"row 26", {"abc", 1, {26, 1}}, false, false},
      {"column 0 is centred", {status_wide, 1, CentredInStatus(22)}, true, true},
      {"centred, wider than the window", {status_wide + "s", 1, CentredInStatus(21)}, false, false},
      {"centred above the window", {"abc", 1, CentredInStatus(20)}, true, false},
      {"status text ends in column 66", {"abc", 1, {21, 64}}, true, true},
      {"status text ends in column 67", {"abc", 1, {21, 65}}, true, false},
      {"status text starts in column 13", {"abc", 1, {22, 13}}, true, false},
      {"status text on row 23", {"abc", 1, {23, 30}}, true, false},
      {"at the cursor, a row's width", {row_wide, 1, AtCursor}, true, false},
      {"at the cursor, wider than a row", {row_wide + "r", 1, AtCursor}, false, false},
  };
  for (const FitCase& c : cases) {
    EXPECT_EQ(FitsItsPlace(c.text), c.on_screen) << c.name;
    EXPECT_EQ(FitsStatusWindow(c.text), c.in_status) << c.name;
  }
}

}  // namespace
}  // namespace quennick
