#pragma once
// What one text cell of the screen model looks like on a character terminal.
#include <cstdint>

#include "console/screen.h"

namespace quennick {

struct CellPicture {
  char32_t character = U' ';  // Unicode
  std::uint8_t colour = 0;    // 0 to 15, on colour 0
  bool reverse = false;       // the character dark on a block of `colour`
  bool underline = false;     // the character with a line under it
  bool operator==(const CellPicture&) const = default;
};

// The cell at `row`, `column` (from 1) as a terminal can show it: its character where its pixels
// are that character, or where a line drawn through it left every pixel of its glyph; the line
// editor's mark as the character reversed (overwrite) or underlined (insert), or as a block or
// lower half block on an empty cell; drawn lines, only where no character is, as the box-drawing
// character of the directions in which they leave the cell (double where two run side by side),
// a corner or junction in the colour of the line that turns there.
CellPicture PictureOfCell(const ScreenView& view, int row, int column);

}  // namespace quennick
