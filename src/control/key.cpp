/*
 * Converts between letters, scan codes and key values, mostly by arithmetic on runs of consecutive
 * codes. The letter functions share one table of keyboard rows, while the other two test the
 * character first, because the scan code counts only when it is 0.
 */
#include "control/key.h"

#include <string_view>

namespace quennick {
namespace {

// The PC keyboard's three letter rows, each numbered on from its first key.
struct LetterRow {
  std::string_view letters;
  std::uint8_t first, last;
};
constexpr LetterRow LetterRows[] = {
    {"qwertyuiop", scan::Q, scan::P},
    {"asdfghjkl", scan::A, scan::L},
    {"zxcvbnm", scan::Z, scan::M},
};

}  // namespace

std::uint8_t LetterScanCode(char letter) {
  char lower = (letter >= 'A' && letter <= 'Z') ? static_cast<char>(letter - 'A' + 'a') : letter;
  for (const LetterRow& row : LetterRows) {
    // The index is the offset from the row's first code: 'e' is at 2, so 16 + 2 gives 18.
    auto at = row.letters.find(lower);
    if (at != std::string_view::npos) return static_cast<std::uint8_t>(row.first + at);
  }
  return 0;
}

bool IsLetterScanCode(std::uint8_t s) {
  for (const LetterRow& row : LetterRows) {
    if (s >= row.first && s <= row.last) return true;
  }
  return false;
}

int FunctionKeyNumber(Key key) {
  if (key.character != 0) return 0;
  int s = key.scan;
  // Each block runs F1 to F10 in order: 86 lies in the block from 84, giving 3.
  for (int first : {scan::F1, scan::ShiftF1, scan::CtrlF1, scan::AltF1}) {
    if (s >= first && s < first + 10) return s - first + 1;
  }
  if (s == scan::F11 || s == scan::ShiftF11 || s == scan::CtrlF11 || s == scan::AltF11) return 11;
  if (s == scan::F12 || s == scan::ShiftF12 || s == scan::CtrlF12 || s == scan::AltF12) return 12;
  return 0;
}

std::string KeyValueText(Key key) {
  if (key.character != 0) return std::string(1, static_cast<char>(key.character));
  // The braces list two characters, so the leading zero is kept.
  return std::string{'\0', static_cast<char>(key.scan)};
}

}  // namespace quennick
