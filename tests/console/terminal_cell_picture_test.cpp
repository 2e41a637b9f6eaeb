#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "console/main_screen.h"
#include "console/terminal/cell_picture.h"
#include "support/console_fixture.h"

namespace quennick {
namespace {

class CellPictures : public testing::ConsoleTest {
 protected:
  CellPicture At(int row, int column) {
    CellPicture picture;
    PeekScreen([&](const ScreenView& view) { picture = PictureOfCell(view, row, column); });
    return picture;
  }
};

std::string Show(const CellPicture& picture) {
  return "U+" + std::to_string(static_cast<std::uint32_t>(picture.character)) + " colour " +
         std::to_string(picture.colour) + (picture.reverse ? " reverse" : "") +
         (picture.underline ? " underline" : "");
}

struct PictureCase {
  const char* name;
  int row, column;
  CellPicture picture;
};

TEST_F(CellPictures, ShowTheMenuFramesAsBoxDrawing) {
  DrawMainScreen();
  const PictureCase cases[] = {
      {"outer top left corner", 8, 11, {U'┌', 9}},
      {"outer top edge over the inner corner", 8, 12, {U'╤', 12}},
      {"both top edges, in the inner frame's colour", 8, 40, {U'═', 12}},
      {"inner top right corner under the outer edge", 8, 68, {U'╤', 12}},
      {"outer top right corner", 8, 69, {U'┐', 9}},
      {"outer left edge", 12, 11, {U'│', 9}},
      {"inner left edge beside it", 12, 12, {U'│', 12}},
      {"inner right edge", 12, 68, {U'│', 12}},
      {"outer right edge beside it", 12, 69, {U'│', 9}},
      {"inner bottom left corner over the outer edge", 16, 12, {U'╧', 12}},
      {"both bottom edges, in the inner frame's colour", 16, 40, {U'═', 12}},
      {"inner bottom right corner over the outer edge", 16, 68, {U'╧', 12}},
      {"outer bottom left corner", 16, 11, {U'└', 9}},
      {"outer bottom right corner", 16, 69, {U'┘', 9}},
      {"status frame top left", 20, 13, {U'┌', 1}},
      {"status frame top edge", 20, 40, {U'─', 1}},
      {"status frame top right", 20, 67, {U'┐', 1}},
      {"status frame left edge", 21, 13, {U'│', 1}},
      {"status frame right edge", 22, 67, {U'│', 1}},
      {"status frame bottom left", 23, 13, {U'└', 1}},
      {"status frame bottom edge", 23, 40, {U'─', 1}},
      {"status frame bottom right", 23, 67, {U'┘', 1}},
      {"a written character", 4, 27, {U'Q', 14}},
      {"a blank cell inside a frame", 21, 40, {}},
      {"a cell outside every frame", 24, 1, {}},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Show(At(c.row, c.column)), Show(c.picture));
  }
}

// A bank number written where F5 writes it, then the menu drawn over it: the status frame's
// edges cross its digits, which stay readable in their colour; the frame shows where no
// character is.
TEST_F(CellPictures, KeepCharactersThatAFrameLineCrosses) {
  SetColour(5);
  PlaceCursor(22, 49);
  WriteLine("1234567890123456789012345");  // 25 digits: the 19th in column 67
  PlaceCursor(23, 1);
  WriteLine(std::string(40, '7'));  // as one of more than 32 digits is written
  DrawMainScreen();
  const PictureCase cases[] = {
      {"the 18th digit", 22, 66, {U'8', 5}},
      {"the 19th digit, on the right edge", 22, 67, {U'9', 5}},
      {"the 20th digit", 22, 68, {U'0', 5}},
      {"a digit left of the frame", 23, 12, {U'7', 5}},
      {"a digit on the bottom left corner", 23, 13, {U'7', 5}},
      {"a digit on the bottom edge", 23, 40, {U'7', 5}},
      {"the bottom edge past the digits", 23, 41, {U'─', 1}},
      {"the bottom right corner", 23, 67, {U'┘', 1}},
      {"the right edge above the digits", 21, 67, {U'│', 1}},
  };
  for (const PictureCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Show(At(c.row, c.column)), Show(c.picture));
  }
}

// A character that a line has erased part of is no longer whole: the cell shows the line drawn
// through it.
TEST_F(CellPictures, ShowTheLineWhereAGlyphIsBroken) {
  SetColour(14);
  PlaceCursor(3, 3);
  WriteText("8");
  DrawBox(16, 19, 23, 19, 0);  // a row of the 8 erased
  DrawBox(19, 8, 19, 31, 2);   // and a line down through it
  EXPECT_EQ(Show(At(3, 3)), Show({U'│', 2}));
}

TEST_F(CellPictures, ShowCharactersAsTheirUnicodeForms) {
  SetColour(12);
  PlaceCursor(2, 1);
  WriteText("\x03\xdb\xe1 ");
  EXPECT_EQ(Show(At(2, 1)), Show({U'♥', 12}));
  EXPECT_EQ(Show(At(2, 2)), Show({U'█', 12}));
  EXPECT_EQ(Show(At(2, 3)), Show({U'ß', 12}));
  EXPECT_EQ(Show(At(2, 4)), Show({}));
}

TEST_F(CellPictures, ShowTheEditorMarkWithItsCharacter) {
  SetColour(3);
  PlaceCursor(5, 10);
  WriteText("AB");
  XorMark(5, 10, 219);  // overwrite mode's mark on a character
  XorMark(5, 11, 220);  // insert mode's mark on a character
  XorMark(5, 12, 219);  // and both on empty cells
  XorMark(5, 13, 220);
  EXPECT_EQ(Show(At(5, 10)), Show({U'A', 3, true}));
  EXPECT_EQ(Show(At(5, 11)), Show({U'B', 3, false, true}));
  EXPECT_EQ(Show(At(5, 12)), Show({U'█', 3}));
  EXPECT_EQ(Show(At(5, 13)), Show({U'▄', 3}));
  XorMark(5, 10, 219);  // drawn twice, a mark is gone
  XorMark(5, 11, 220);
  EXPECT_EQ(Show(At(5, 10)), Show({U'A', 3}));
  EXPECT_EQ(Show(At(5, 11)), Show({U'B', 3}));
}

TEST_F(CellPictures, TellLinesInNeighbouringCellsApart) {
  // Two vertical lines side by side across the border of columns 1 and 2 stay two lines.
  DrawBox(7, 16, 7, 31, 4);
  DrawBox(8, 16, 8, 31, 4);
  EXPECT_EQ(Show(At(4, 1)), Show({U'│', 4}));
  EXPECT_EQ(Show(At(4, 2)), Show({U'│', 4}));
  // A line that ends inside a cell is shown running through it; a character written over a
  // line replaces it.
  DrawBox(100, 100, 131, 100, 5);
  EXPECT_EQ(Show(At(13, 13)), Show({U'─', 5}));
  EXPECT_EQ(Show(At(13, 17)), Show({U'─', 5}));
  PlaceCursor(13, 14);
  SetColour(7);
  WriteText("x");
  EXPECT_EQ(Show(At(13, 14)), Show({U'x', 7}));
  // A drawing with no line leaving its cell is shown as a shade.
  DrawBox(161, 161, 165, 165, 2);
  EXPECT_EQ(Show(At(21, 21)), Show({U'░', 2}));
}

}  // namespace
}  // namespace quennick
