#pragma once
// Code page 437: the PC's 8-bit character set, as Unicode code points.
#include <cstdint>

namespace quennick {

// The Unicode character that code page 437 shows for `code`. Code 0 shows as a blank, U+0020.
char32_t Cp437ToUnicode(std::uint8_t code);

}  // namespace quennick
