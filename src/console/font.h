#pragma once
// The PC's 8 x 8 font of code page 437.
#include <array>
#include <cstdint>

namespace quennick {

// Eight rows of one glyph, top row first; bit 7 of a row is its leftmost pixel.
using Glyph = std::array<std::uint8_t, 8>;

// The glyph of character `code`. A glyph the system font lacks is a filled box.
const Glyph& GlyphOf(std::uint8_t code);

// Whether the glyph's pixel `x` (0 to 7, from the left) of row `y` (0 to 7, from the top) is lit.
inline bool GlyphBit(const Glyph& glyph, int x, int y) {
  return glyph[y] & (0x80 >> x);
}

}  // namespace quennick
