/*
 * Turns letters into PC scan codes and keys into function-key numbers or text, without shared
 * state; character 0 marks an extended key.
 */
#include "console/key.h"

#include <string_view>

namespace quennick {

std::uint8_t LetterScanCode(char letter) {
  // The PC keyboard's letter rows: Q to P from 16, A to L from 30, Z to M from 44.
  constexpr std::string_view kRows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
  constexpr std::uint8_t kFirst[] = {16, 30, 44};
  char lower = (letter >= 'A' && letter <= 'Z') ? static_cast<char>(letter - 'A' + 'a') : letter;
  for (int r = 0; r < 3; ++r) {
    auto at = kRows[r].find(lower);
    // Neighbouring keys have consecutive codes: 's' is at index 1 of the second row, giving 30 + 1
    // = 31.
    if (at != std::string_view::npos) return static_cast<std::uint8_t>(kFirst[r] + at);
  }
  return 0;
}

int FunctionKeyNumber(Key key) {
  if (key.character != 0) return 0;
  int s = key.scan;
  for (int first : {scan::kF1, scan::kShiftF1, scan::kCtrlF1, scan::kAltF1}) {
    if (s >= first && s < first + 10) return s - first + 1;
  }
  if (s == scan::kF11 || s == scan::kShiftF11 || s == scan::kCtrlF11 || s == scan::kAltF11)
    return 11;
  if (s == scan::kF12 || s == scan::kShiftF12 || s == scan::kCtrlF12 || s == scan::kAltF12)
    return 12;
  return 0;
}

std::string KeyValueText(Key key) {
  if (key.character != 0) return std::string(1, static_cast<char>(key.character));
  // The braces keep the leading zero as a character; a C string would end there and come out
  // empty.
  return std::string{'\0', static_cast<char>(key.scan)};
}

}  // namespace quennick
