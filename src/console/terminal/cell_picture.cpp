#include "console/terminal/cell_picture.h"

#include <array>
#include <cstdlib>

#include "console/cp437.h"
#include "console/font.h"

namespace quennick {
namespace {

bool Lit(const ScreenView& view, int x, int y) {
  return x >= 0 && x < ScreenWidth && y >= 0 && y < ScreenHeight && view.Pixel(x, y) != 0;
}

bool GlyphIsBlank(const Glyph& glyph) {
  for (std::uint8_t bits : glyph) {
    if (bits) return false;
  }
  return true;
}

// The colour of an editor mark (`mark` drawn by exclusive-or over the cell's character), or 0
// when the cell is not that.
std::uint8_t MarkColour(const ScreenView& view, int x0, int y0, const ScreenCell& cell,
                        std::uint8_t mark) {
  const Glyph& character = GlyphOf(cell.character);
  const Glyph& block = GlyphOf(mark);
  auto expected = [&](int x, int y) -> std::uint8_t {
    return GlyphBit(character, x, y) ? cell.colour : 0;
  };
  std::uint8_t colour = 0;
  for (int y = 0; y < 8 && colour == 0; ++y) {
    for (int x = 0; x < 8 && colour == 0; ++x) {
      if (GlyphBit(block, x, y)) colour = view.Pixel(x0 + x, y0 + y) ^ expected(x, y);
    }
  }
  if (colour == 0) return 0;
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      std::uint8_t want = expected(x, y) ^ (GlyphBit(block, x, y) ? colour : 0);
      if (view.Pixel(x0 + x, y0 + y) != want) return 0;
    }
  }
  return colour;
}

// How many separate lines cross one edge of the cell: `crossing(i)` tells whether the line
// through position i (0 to 7 along the edge) runs on across it. Capped at two.
template <typename Crossing>
int LinesAcross(Crossing crossing) {
  int lines = 0;
  bool in_line = false;
  for (int i = 0; i < 8; ++i) {
    bool here = crossing(i);
    if (here && !in_line) ++lines;
    in_line = here;
  }
  return lines < 2 ? lines : 2;
}

// Box-drawing characters by shape; each row gives single lines, double horizontal ones,
// double vertical ones, and both double.
struct BoxShape {
  bool left, right, up, down;
  std::array<char32_t, 4> characters;
};
constexpr std::array<BoxShape, 11> BoxShapes = {{
    {true, true, false, false, {U'─', U'═', U'─', U'═'}},
    {false, false, true, true, {U'│', U'│', U'║', U'║'}},
    {false, true, false, true, {U'┌', U'╒', U'╓', U'╔'}},
    {true, false, false, true, {U'┐', U'╕', U'╖', U'╗'}},
    {false, true, true, false, {U'└', U'╘', U'╙', U'╚'}},
    {true, false, true, false, {U'┘', U'╛', U'╜', U'╝'}},
    {false, true, true, true, {U'├', U'╞', U'╟', U'╠'}},
    {true, false, true, true, {U'┤', U'╡', U'╢', U'╣'}},
    {true, true, false, true, {U'┬', U'╤', U'╥', U'╦'}},
    {true, true, true, false, {U'┴', U'╧', U'╨', U'╩'}},
    {true, true, true, true, {U'┼', U'╪', U'╫', U'╬'}},
}};

char32_t BoxCharacter(int left, int right, int up, int down) {
  int horizontal = left > right ? left : right;
  int vertical = up > down ? up : down;
  if (horizontal == 0 && vertical == 0) return 0;
  // A line that only ends in the cell is shown running through it.
  if (vertical == 0) left = right = horizontal;
  if (horizontal == 0) up = down = vertical;
  int variant = (horizontal == 2 ? 1 : 0) + (vertical == 2 ? 2 : 0);
  for (const BoxShape& shape : BoxShapes) {
    if (shape.left == (left > 0) && shape.right == (right > 0) && shape.up == (up > 0) &&
        shape.down == (down > 0)) {
      return shape.characters[variant];
    }
  }
  return 0;
}

// The colour that most of the cell's lit pixels have, among the colours of `colours` (a bit per
// colour number). Of colours with as many pixels, the one whose pixels lie nearer the cell's
// middle: where two frames' edges run side by side through a cell (the menu's rows 8 and 16),
// that is the inner frame's, which the outer frame's corners and sides cannot show.
std::uint8_t MainColour(const ScreenView& view, int x0, int y0, std::uint16_t colours = 0xFFFF) {
  std::array<int, 16> count{};  // colour 0 is never counted, so it wins only alone
  std::array<int, 16> nearness{};
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      std::uint8_t c = view.Pixel(x0 + x, y0 + y) & 15;
      if (c && (colours >> c & 1)) {
        ++count[c];
        nearness[c] += 16 - std::abs(2 * x - 7) - std::abs(2 * y - 7);
      }
    }
  }
  std::uint8_t best = 0;
  for (std::uint8_t c = 1; c < 16; ++c) {
    if (count[c] > count[best] || (count[c] == count[best] && nearness[c] > nearness[best]))
      best = c;
  }
  return best;
}

// True when the pixel is part of a drawn line: a run of at least a cell's width of pixels of its
// colour, across or upright. No stroke of a glyph in another colour is that long.
bool OnLine(const ScreenView& view, int x, int y) {
  std::uint8_t colour = view.Pixel(x, y);
  auto run = [&](int dx, int dy) {
    int length = 1;
    for (int step = 1; length < 8; ++step) {
      int ax = x + dx * step, ay = y + dy * step;
      if (ax < 0 || ax >= ScreenWidth || ay < 0 || ay >= ScreenHeight) break;
      if (view.Pixel(ax, ay) != colour) break;
      ++length;
    }
    return length;
  };
  return run(-1, 0) + run(1, 0) - 1 >= 8 || run(0, -1) + run(0, 1) - 1 >= 8;
}

// True when every pixel of the cell's glyph is still lit, in the character's colour or in that
// of a line drawn over it: a frame line across a digit leaves the digit readable, as the window
// shows it.
bool GlyphStillThere(const ScreenView& view, int x0, int y0, const ScreenCell& cell) {
  const Glyph& glyph = GlyphOf(cell.character);
  for (int y = 0; y < 8; ++y) {
    for (int x = 0; x < 8; ++x) {
      if (!GlyphBit(glyph, x, y)) continue;
      std::uint8_t pixel = view.Pixel(x0 + x, y0 + y);
      if (pixel == cell.colour) continue;
      if (pixel == 0 || !OnLine(view, x0 + x, y0 + y)) return false;
    }
  }
  return true;
}

}  // namespace

CellPicture PictureOfCell(const ScreenView& view, int row, int column) {
  const ScreenCell& cell = view.Cell(row, column);
  bool blank = cell.colour == 0 || GlyphIsBlank(GlyphOf(cell.character));
  if (view.CellShowsCharacter(row, column)) {
    if (blank) return {};
    return {Cp437ToUnicode(cell.character), cell.colour, false};
  }
  const int x0 = (column - 1) * 8, y0 = (row - 1) * 8;

  if (std::uint8_t colour = MarkColour(view, x0, y0, cell, cp437::FullBlock)) {
    if (blank) return {U'█', colour, false};
    return {Cp437ToUnicode(cell.character), colour, true};
  }
  // A cell cannot show half of itself reversed, so the insert mark underlines its character.
  if (std::uint8_t colour = MarkColour(view, x0, y0, cell, cp437::LowerHalfBlock)) {
    if (blank) return {U'▄', colour, false};
    return {Cp437ToUnicode(cell.character), colour, false, true};
  }

  if (!blank && GlyphStillThere(view, x0, y0, cell)) {
    return {Cp437ToUnicode(cell.character), cell.colour, false};
  }

  // A line leaves the cell where a lit pixel on its edge has a lit neighbour across the edge
  // and the run goes on at least one more pixel, so that two lines lying side by side in
  // neighbouring cells do not count as one crossing between them. The colours of the pixels
  // that cross are kept, a bit per colour, for the horizontal and the vertical lines apart.
  std::uint16_t across_colours = 0, upright_colours = 0;
  auto crosses = [&](std::uint16_t& colours, int x, int y, bool crossing) {
    if (crossing) colours |= static_cast<std::uint16_t>(1u << (view.Pixel(x, y) & 15));
    return crossing;
  };
  int left = LinesAcross([&](int i) {
    int y = y0 + i;
    return crosses(
        across_colours, x0, y,
        Lit(view, x0 - 1, y) && Lit(view, x0, y) && (Lit(view, x0 + 1, y) || Lit(view, x0 - 2, y)));
  });
  int right = LinesAcross([&](int i) {
    int y = y0 + i;
    return crosses(across_colours, x0 + 7, y,
                   Lit(view, x0 + 7, y) && Lit(view, x0 + 8, y) &&
                       (Lit(view, x0 + 6, y) || Lit(view, x0 + 9, y)));
  });
  int up = LinesAcross([&](int i) {
    int x = x0 + i;
    return crosses(
        upright_colours, x, y0,
        Lit(view, x, y0 - 1) && Lit(view, x, y0) && (Lit(view, x, y0 + 1) || Lit(view, x, y0 - 2)));
  });
  int down = LinesAcross([&](int i) {
    int x = x0 + i;
    return crosses(upright_colours, x, y0 + 7,
                   Lit(view, x, y0 + 7) && Lit(view, x, y0 + 8) &&
                       (Lit(view, x, y0 + 6) || Lit(view, x, y0 + 9)));
  });
  // The lines take the colour of those that leave the cell; a corner or junction that of the
  // line that turns there, which leaves it both across and upright: a straight line of another
  // colour running past only doubles the stroke. So where two frames meet, each keeps its own.
  std::uint16_t turning = across_colours & upright_colours;
  std::uint16_t leaving = across_colours | upright_colours;
  std::uint8_t colour = MainColour(view, x0, y0, turning ? turning : leaving ? leaving : 0xFFFF);
  if (char32_t box = BoxCharacter(left, right, up, down)) return {box, colour, false};
  if (!blank) return {Cp437ToUnicode(cell.character), cell.colour, false};
  if (colour == 0) return {};
  return {U'░', colour, false};  // something drawn that is no line
}

}  // namespace quennick
