#pragma once
// Where and in what colour a text is written: each screen keeps a table of its texts' places,
// and takes the words from the catalogue (control/text_catalogue.h).
#include <span>
#include <string_view>

#include "console/screen.h"

namespace quennick {

// The status window: two text lines, rows 21 and 22, columns 14 to 66 of each.
inline constexpr int StatusFirstRow = 21;
inline constexpr int StatusLastRow = 22;
inline constexpr int StatusFirstColumn = 14;
inline constexpr int StatusLastColumn = 66;
inline constexpr int StatusWidth = StatusLastColumn - StatusFirstColumn + 1;

// Where a text stands: a row and a column, the status window's middle on a row, or the cursor
// as it stands.
struct ScreenPlace {
  int row = 0;     // 1 to 25; 0 for the cursor
  int column = 0;  // 1 to 80, or CentredColumn
};
inline constexpr int CentredColumn = 0;
inline constexpr ScreenPlace AtCursor{};
// Centred in the status window's columns on `row`; of two middles, the left one.
constexpr ScreenPlace CentredInStatus(int row) {
  return {row, CentredColumn};
}

// The colour a text is written in: 0 to 15, or KeepColour for the one set already.
inline constexpr int KeepColour = -1;

struct ScreenText {
  std::string_view text;
  int colour = KeepColour;
  ScreenPlace place = AtCursor;
};

// How many cells the text takes: one a character.
constexpr int Length(const ScreenText& text) {
  return static_cast<int>(text.text.size());
}

// Whether the text, and `tail_cells` written right after it, stand whole on the row of its
// place, by column 80; a centred one within the status window's columns, and one at the cursor
// in a row's width. Checked beside each table.
constexpr bool FitsItsPlaceWith(const ScreenText& text, int tail_cells) {
  const ScreenPlace place = text.place;
  const int length = Length(text) + tail_cells;
  if (place.row == AtCursor.row) return length <= Columns;
  if (place.row < 1 || place.row > Rows) return false;
  if (place.column == CentredColumn) return length <= StatusWidth;
  return place.column >= 1 && place.column + length - 1 <= Columns;
}
constexpr bool FitsItsPlace(const ScreenText& text) {
  return FitsItsPlaceWith(text, 0);
}

// Whether the text stands whole inside the status window: on one of its two rows, within its
// columns.
constexpr bool FitsStatusWindow(const ScreenText& text) {
  const ScreenPlace place = text.place;
  if (place.row < StatusFirstRow || place.row > StatusLastRow) return false;
  if (place.column == CentredColumn) return Length(text) <= StatusWidth;
  return place.column >= StatusFirstColumn && place.column + Length(text) - 1 <= StatusLastColumn;
}

// Sets the text's colour and moves the cursor to its place, writing nothing: for a line read
// that writes the text as its prompt. Error 5 for a place or colour out of range.
void PlaceText(const ScreenText& text);
// Writes the text at its place in its colour (WriteLine's fit rule applies) and ends the line.
void ShowText(const ScreenText& text);
// Writes the text at its place in its colour and leaves the cursor right after it, where a wait
// for a key stands.
void ShowPrompt(const ScreenText& text);
// Writes the text and, right after it in the same colour, `tail` (a version, a setting's
// value), placed as one text; then ends the line.
void ShowText(const ScreenText& text, std::string_view tail);

// The pixels that the texts cover, both ends included: from the left of the leftmost text's
// first cell to the right of the longest reach, from the top of the highest row to the bottom
// of the lowest. Texts at the cursor have no place and count for nothing.
struct PixelBounds {
  int left = 0, top = 0, right = 0, bottom = 0;
};
PixelBounds TextBounds(std::span<const ScreenText> texts);

}  // namespace quennick
