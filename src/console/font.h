#pragma once
// The PC's 8 x 8 font of code page 437.
#include <array>
#include <cstdint>

namespace quennick {

// Eight rows of one glyph, top row first; bit 7 of a row is its leftmost pixel.
using Glyph = std::array<std::uint8_t, 8>;

// The glyph of character `code`. A glyph the system font lacks is a filled box.
const Glyph& GlyphOf(std::uint8_t code);

}  // namespace quennick
