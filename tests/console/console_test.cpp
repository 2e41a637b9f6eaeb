/*
 * Drives the console through its public calls and checks what they leave behind: pixels,
 * characters, cursor, colour, error numbers and polled keys. Text goes in through WriteText,
 * WriteLine or WriteCharacters and is read back with TextAt, RowText and PixelAt, so a test sees
 * both the stored characters and the drawn screen. Rows and columns count from 1 and pixels from
 * 0; a cell is 8 by 8 pixels, which makes 80 columns and 25 rows of a 640 by 200 screen. Cursor,
 * colour and screen are shared state, so each case places or clears what it depends on first.
 */
#include "console/console.h"

#include <gtest/gtest.h>

#include <string>

#include "console/main_screen.h"
#include "support/console_fixture.h"

namespace quennick {
namespace {

using testing::ColourAt;
using testing::PixelAt;
using testing::RowText;
using testing::TextAt;

class Writing : public testing::ConsoleTest {};

// One write from a given place. For an empty text first_row and first_column go unchecked, as
// there is no first character to look for.
struct WriteCase {
  const char* name;
  int row, column;
  std::string text;
  bool line;                    // WriteLine rather than WriteText
  int first_row, first_column;  // where the text's first character lands
  Cursor after;
};

// A text that would pass column 80 moves whole to the next row, unless it already starts in column
// 1. From column 66, 20 characters would end in column 85, so they start at row 14, column 1 and
// leave the cursor in column 21. From column 1, 100 characters fill row 3 and put 20 on row 4.
TEST_F(Writing, FollowsTheFitAndWrapRules) {
  const WriteCase cases[] = {
      {"fits", 5, 10, "abc", false, 5, 10, {5, 13}},
      {"too long for the row starts on the next",
       13,
       66,
       std::string(20, 'x'),
       false,
       14,
       1,
       {14, 21}},
      {"from column 1 it wraps after column 80", 3, 1, std::string(100, 'y'), false, 3, 1, {4, 21}},
      {"ending in column 80 leaves the cursor past it", 7, 71, "0123456789", false, 7, 71, {7, 81}},
      {"a line ending in column 80 ends once", 7, 71, "0123456789", true, 7, 71, {8, 1}},
      {"an empty line only ends the line", 9, 40, "", true, 9, 40, {10, 1}},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    ClearScreen();
    PlaceCursor(c.row, c.column);
    if (c.line) {
      WriteLine(c.text);
    } else {
      WriteText(c.text);
    }
    if (!c.text.empty()) {
      EXPECT_EQ(TextAt(c.first_row, c.first_column, 1), c.text.substr(0, 1));
    }
    EXPECT_EQ(CursorAt().row, c.after.row);
    EXPECT_EQ(CursorAt().column, c.after.column);
  }
}

// After column 80 the cursor rests in column 81 and the move to the next row waits for the next
// character. That is why a line ending exactly in column 80 does not leave an empty row behind it.
TEST_F(Writing, TheNextCharacterAfterColumn80GoesToTheNextRow) {
  PlaceCursor(2, 80);
  WriteText("A");
  WriteText("B");
  EXPECT_EQ(TextAt(2, 80, 1), "A");
  EXPECT_EQ(TextAt(3, 1, 1), "B");
}

// Ending a line on row 24 moves rows 2 to 24 up by one, pixels included, and blanks row 24. The
// cursor stays on row 24, and row 25 lies outside the scrolling area.
TEST_F(Writing, ALineOnRow24ScrollsRows1To24AndKeepsRow25) {
  PlaceCursor(1, 1);
  WriteText("top");
  PlaceCursor(2, 1);
  WriteText("second");
  PlaceCursor(25, 1);
  WriteText("bottom");
  DrawBox(0, 16, 100, 30, 12);  // rows 3 and 4
  PlaceCursor(24, 1);
  WriteLine("last");
  EXPECT_EQ(TextAt(1, 1, 6), "second");
  EXPECT_EQ(TextAt(23, 1, 4), "last");
  EXPECT_EQ(RowText(24), std::string(80, ' '));
  EXPECT_EQ(TextAt(25, 1, 6), "bottom");
  EXPECT_EQ(PixelAt(50, 8), 12);  // the box's top edge moved from y 16 to y 8
  EXPECT_EQ(PixelAt(50, 16), 0);
  EXPECT_EQ(CursorAt().row, 24);
  EXPECT_EQ(CursorAt().column, 1);
}

// Row 25 has no row below it, so ending a line there scrolls the area above and puts the cursor
// back on row 24. The text on row 25 stays, while the text of row 24 moves to row 23.
TEST_F(Writing, ALineEndedOnRow25ScrollsTheAreaAbove) {
  PlaceCursor(25, 1);
  WriteText("status");
  PlaceCursor(24, 1);
  WriteText("above");
  PlaceCursor(25, 10);
  WriteLine("");
  EXPECT_EQ(TextAt(23, 1, 5), "above");
  EXPECT_EQ(TextAt(25, 1, 6), "status");
  EXPECT_EQ(CursorAt().row, 24);
}

// A text longer than the scrolling area can show (written without the fit rule, as a prompt is)
// leaves the screen as writing it a character at a time would: the same pixels (a drawn box
// scrolled along or away), the same characters, the same cursor. Each character of the text is its
// own, so that a row out of place shows.
TEST_F(Writing, ALongTextEndsAsWrittenCharacterByCharacter) {
  struct LongCase {
    const char* name;
    int row, column;
    std::size_t length;
  };
  // The lengths sit around the points where rows leave the area. In the last case 43 rows from row
  // 5 would end on row 47, so the area scrolls 23 times, one fewer than its 24 rows.
  const LongCase cases[] = {
      {"from row 1, exactly 24 rows", 1, 1, 24 * 80},
      {"from row 1, one more than 24 rows", 1, 1, 24 * 80 + 1},
      {"from the middle of a row, many rows", 10, 50, 100 * 80 + 17},
      {"past column 80 of row 24", 24, 81, 30 * 80},
      {"from row 25, which keeps its part", 25, 70, 40 * 80 + 5},
      {"a row short of scrolling away", 5, 1, 43 * 80},
  };
  for (const LongCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text(c.length, ' ');
    // The step of 7 shares no factor with 90, so 80 neighbours in a row all differ. The same
    // column one row later is 21 further on (561 modulo 90), so a row's pattern comes back after
    // 30 rows, more than the 24 that scroll.
    for (std::size_t i = 0; i < c.length; ++i)
      text[i] = static_cast<char>(33 + (i * 7 + i / 80) % 90);
    // Both runs start from the same screen, with a box whose sides cross every row and whose
    // bottom edge lies in row 25. The result is one string of pixels, characters and cursor, so a
    // single comparison covers all three.
    auto write = [&](bool at_once) {
      ClearScreen();
      SetColour(3);
      DrawBox(4, 4, 635, 195, 12);
      PlaceCursor(25, 1);
      WriteText("row 25");
      // MoveCursor rather than PlaceCursor, because one case starts in column 81, which
      // PlaceCursor refuses with error 5.
      MoveCursor({c.row, c.column});
      if (at_once) {
        WriteCharacters(text);
      } else {
        for (char ch : text) WriteCharacters(std::string_view(&ch, 1));
      }
      return testing::ScreenPixels() + testing::ScreenText() + std::to_string(CursorAt().row) +
             "," + std::to_string(CursorAt().column);
    };
    const std::string one_by_one = write(false);
    EXPECT_EQ(write(true), one_by_one);
  }
}

// The box's top and left edges run through the first cells. Writing must replace the unlit pixels
// of a character too, and a space must clear its cell, or colour 9 would show through.
TEST_F(Writing, ACharacterTakesItsWholeCell) {
  DrawBox(0, 0, 639, 199, 9);
  SetColour(14);
  PlaceCursor(1, 1);
  WriteText("Q ");
  for (int x = 0; x < 16; ++x) {
    for (int y = 0; y < 8; ++y) EXPECT_NE(PixelAt(x, y), 9) << x << "," << y;
  }
  EXPECT_EQ(PixelAt(16, 0), 9);  // the edge beyond the two cells stays
  EXPECT_EQ(ColourAt(1, 1), 14);
  EXPECT_EQ(TextAt(1, 1, 2), "Q ");
}

TEST_F(Writing, ClearScreenBlanksRow25AndKeepsTheColour) {
  SetColour(4);
  PlaceCursor(25, 70);
  WriteText("x");
  PlaceCursor(12, 12);
  ClearScreen();
  // ScreenPixels holds one byte for each pixel, so a blank screen is 128000 zero bytes.
  EXPECT_EQ(testing::ScreenPixels(), std::string(640 * 200, '\0'));
  EXPECT_EQ(CurrentColour(), 4);
  EXPECT_EQ(CursorAt().row, 1);
  EXPECT_EQ(CursorAt().column, 1);
}

TEST_F(Writing, InitScreenClearsOnlyTheFirstTime) {
  SetColour(3);
  PlaceCursor(10, 10);
  WriteText("kept");
  InitScreen();
  EXPECT_EQ(TextAt(10, 10, 4), "kept");
  EXPECT_EQ(CurrentColour(), 3);
  EXPECT_EQ(CursorAt().column, 14);
}

// The accepted ranges are rows 1 to 25, columns 1 to 80 and colours 0 to 15. ErrorFrom gives 0
// when the call raises no error, which checks the limits from the inside as well.
TEST_F(Writing, OutOfRangeCursorAndColourAreError5) {
  const std::pair<int, int> bad_places[] = {{0, 1}, {26, 1}, {1, 0}, {1, 81}, {-5, 200}};
  for (const auto& place : bad_places) {
    int row = place.first, column = place.second;
    EXPECT_EQ(ErrorFrom([&] { PlaceCursor(row, column); }), 5) << row << "," << column;
  }
  EXPECT_EQ(ErrorFrom([] { PlaceCursor(25, 80); }), 0);
  EXPECT_EQ(ErrorFrom([] { SetColour(16); }), 5);
  EXPECT_EQ(ErrorFrom([] { SetColour(-1); }), 5);
  EXPECT_EQ(ErrorFrom([] { SetColour(0); }), 0);
}

TEST_F(Writing, InitScreenOnADisplayThatCannotShowItIsError5) {
  // Without the reset InitScreen would count as a repeated call and leave the console as it is.
  ResetConsole();
  display.open_ok = false;
  EXPECT_EQ(ErrorFrom([] { InitScreen(); }), 5);
}

class Boxes : public testing::ConsoleTest {};

TEST_F(Boxes, CornersInAnyOrderDrawTheSameOutline) {
  DrawBox(535, 152, 100, 180, 1);
  std::string first = testing::ScreenPixels();
  ClearScreen();
  DrawBox(100, 180, 535, 152, 1);
  EXPECT_EQ(testing::ScreenPixels(), first);
  EXPECT_EQ(PixelAt(100, 152), 1);
  EXPECT_EQ(PixelAt(535, 180), 1);
  EXPECT_EQ(PixelAt(300, 152), 1);
  EXPECT_EQ(PixelAt(100, 170), 1);
  EXPECT_EQ(PixelAt(300, 170), 0);  // the inside is left alone
}

// Edges are clipped, not moved to the border: with sides at x -32768 and 32767 the two horizontal
// edges cross the whole screen, but pixel (0, 15) stays dark. Drawing changes neither cursor nor
// colour.
TEST_F(Boxes, PixelsOffTheScreenAreNotDrawn) {
  DrawBox(-20, -20, 700, 300, 5);  // every edge is off the screen
  EXPECT_EQ(testing::ScreenPixels(), std::string(640 * 200, '\0'));
  DrawBox(-32768, 10, 32767, 20, 6);
  EXPECT_EQ(PixelAt(0, 10), 6);
  EXPECT_EQ(PixelAt(639, 20), 6);
  EXPECT_EQ(PixelAt(0, 15), 0);
  EXPECT_EQ(CursorAt().row, 1);
  EXPECT_EQ(CurrentColour(), 15);
}

class Polling : public testing::ConsoleTest {};

// A character key comes back as one byte, an extended key as a zero byte and its scan code, and an
// empty queue as an empty string. F1 is 59, hence 0x3b. The expected strings need an explicit
// length, since a literal starting with a zero byte would otherwise convert to an empty string.
TEST_F(Polling, ReturnsKeyValuesInTheOrderPressed) {
  EXPECT_EQ(PollKey(), "");
  testing::Press(Char(27));
  testing::Press(FunctionKey(1));
  testing::Press(Char('a'));
  testing::Press(CtrlBreak);
  testing::Press(Char(3));
  testing::Press(FunctionKey(12));
  EXPECT_EQ(PollKey(), "\x1b");
  EXPECT_EQ(PollKey(), std::string("\0\x3b", 2));
  EXPECT_EQ(PollKey(), "a");
  EXPECT_EQ(PollKey(), "\x03");  // Ctrl+Break is never returned
  EXPECT_EQ(PollKey(), std::string("\0\x86", 2));
  EXPECT_EQ(PollKey(), "");
}

// The press made while the key is armed must not turn up in a poll. After DisarmKey a new press of
// F2 is queued like any other key.
TEST_F(Polling, AnArmedFunctionKeyNeverJoinsTheQueue) {
  ArmKey(2);
  testing::Press(FunctionKey(2));
  EXPECT_EQ(PollKey(), "");
  DisarmKey(2);
  testing::Press(FunctionKey(2));
  EXPECT_EQ(PollKey(), std::string("\0\x3c", 2));
}

}  // namespace
}  // namespace quennick
