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

}  // namespace
}  // namespace quennick
