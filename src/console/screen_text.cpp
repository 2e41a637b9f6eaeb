/*
 * Turns a ScreenText into console calls: set the colour, move the cursor, then write. The writing
 * functions differ in whether they end the line, and all share Place, while TextBounds uses the
 * same column rule, so that a frame fits the text as drawn.
 */
#include "console/screen_text.h"

#include <algorithm>

#include "console/console.h"
#include "console/screen.h"

namespace quennick {
namespace {

constexpr int CellWidth = ScreenWidth / Columns;
constexpr int CellHeight = ScreenHeight / Rows;

int ColumnFor(ScreenPlace place, int length) {
  if (place.column != CentredColumn) return place.column;
  // A text of 20 in the 53 columns leaves 33, halved to 16, and starts at column 30. One too long
  // for the window starts at its first column.
  return StatusFirstColumn + std::max(0, StatusWidth - length) / 2;
}

void Place(const ScreenText& text, int length) {
  if (text.colour != KeepColour) SetColour(text.colour);
  if (text.place.row != AtCursor.row) {
    PlaceCursor(text.place.row, ColumnFor(text.place, length));
  }
}

int Length(std::string_view text) {
  return static_cast<int>(text.size());
}

}  // namespace

void PlaceText(const ScreenText& text) {
  Place(text, Length(text.text));
}

void ShowText(const ScreenText& text) {
  Place(text, Length(text.text));
  WriteLine(text.text);
}

void ShowPrompt(const ScreenText& text) {
  Place(text, Length(text.text));
  WriteText(text.text);
}

void ShowText(const ScreenText& text, std::string_view tail) {
  Place(text, Length(text.text) + Length(tail));
  // Written as two texts, as the tail's own fit rule has it: a tail that does not fit the
  // rest of the row starts on the next one.
  WriteText(text.text);
  WriteLine(tail);
}

PixelBounds TextBounds(std::span<const ScreenText> texts) {
  // The limits start reversed so that the first placed text sets them all; with no placed text
  // they stay reversed, left beyond right.
  int first_row = Rows, last_row = 1, first_column = Columns, last_column = 1;
  for (const ScreenText& text : texts) {
    if (text.place.row == AtCursor.row) continue;
    const int column = ColumnFor(text.place, Length(text.text));
    first_row = std::min(first_row, text.place.row);
    last_row = std::max(last_row, text.place.row);
    first_column = std::min(first_column, column);
    last_column = std::max(last_column, column + Length(text.text) - 1);
  }
  // Rows 21 to 22 and columns 14 to 66 give 104, 160, 527, 175.
  return {(first_column - 1) * CellWidth, (first_row - 1) * CellHeight, last_column * CellWidth - 1,
          last_row * CellHeight - 1};
}

}  // namespace quennick
