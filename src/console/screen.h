#pragma once
// The screen model: a 640 x 200 framebuffer of colour numbers and, per text cell, the character
// and colour last written there. Written by the console on the program thread, read by the
// front end on its own thread; every access holds the screen lock.
#include <array>
#include <cstdint>
#include <functional>

#include "console/font.h"

namespace quennick {

constexpr int ScreenWidth = 640;
constexpr int ScreenHeight = 200;
constexpr int Columns = 80;
constexpr int Rows = 25;
constexpr int ScrollRows = 24;  // rows 1 to 24 scroll; row 25 never does

// The 16 colours as 0xRRGGBB, the old screen's palette.
extern const std::array<std::uint32_t, 16> Palette;

struct ScreenCell {
  std::uint8_t character = ' ';
  std::uint8_t colour = 0;
};

// A rectangle of pixels, x0 <= x < x1 and y0 <= y < y1; empty when x0 >= x1.
struct PixelRect {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool Empty() const { return x0 >= x1 || y0 >= y1; }
};

// What a reader sees while it holds the screen lock.
struct ScreenView {
  const std::array<std::uint8_t, ScreenWidth * ScreenHeight>& pixels;
  const std::array<ScreenCell, Columns * Rows>& cells;
  PixelRect damage;  // what changed since the last TakeScreen

  std::uint8_t Pixel(int x, int y) const { return pixels[y * ScreenWidth + x]; }
  const ScreenCell& Cell(int row, int column) const {
    return cells[(row - 1) * Columns + column - 1];
  }
  // True when the cell's pixels are exactly its character in its colour on colour 0, so that
  // a text front end may show the character; false where a line or a mark was drawn into it.
  bool CellShowsCharacter(int row, int column) const;
};

// Calls `reader` with the screen under the lock; the damage is left as it is.
void PeekScreen(const std::function<void(const ScreenView&)>& reader);
// Calls `reader` with the screen under the lock, then clears the damage (for the front end).
void TakeScreen(const std::function<void(const ScreenView&)>& reader);

// Writers, used by the console. Rows and columns count from 1 and must be in range.
void ScreenClear();
void ScreenDrawCharacter(int row, int column, std::uint8_t character, std::uint8_t colour);
// Exclusive-or of a glyph's pixels with `colour`; the cell's character is kept.
void ScreenXorCharacter(int row, int column, std::uint8_t character, std::uint8_t colour);
// Rows 1 to 24 move up `rows` text rows, the rows freed at the bottom become colour 0 (all of
// rows 1 to 24 from 24 on), row 25 stays.
void ScreenScrollUp(int rows = 1);

// Holds the screen lock for the writes made on this thread while it lives, so that a long text
// takes the lock once rather than once a character. Readers on other threads wait meanwhile.
class ScreenBatch {
 public:
  ScreenBatch();
  ~ScreenBatch();
  ScreenBatch(const ScreenBatch&) = delete;
  ScreenBatch& operator=(const ScreenBatch&) = delete;
};
// A one-pixel horizontal or vertical run, both ends included, clipped to the screen.
void ScreenHorizontalLine(int x0, int x1, int y, std::uint8_t colour);
void ScreenVerticalLine(int x, int y0, int y1, std::uint8_t colour);

}  // namespace quennick
