#pragma once
// Code page 437: the PC's 8-bit character set, as Unicode code points.
#include <cstdint>
#include <optional>

namespace quennick {

// The block characters that the line editor's mark is drawn with.
namespace cp437 {
constexpr std::uint8_t FullBlock = 219, LowerHalfBlock = 220;
}  // namespace cp437

// The Unicode character that code page 437 shows for `code`. Code 0 shows as a blank, U+0020.
char32_t Cp437ToUnicode(std::uint8_t code);

// The code page 437 code of a typed character: printable ASCII and the upper half. Nothing for
// a character the code page lacks, and for the pictures of the control codes, which are typed
// as control keys.
std::optional<std::uint8_t> UnicodeToCp437(char32_t character);

}  // namespace quennick
