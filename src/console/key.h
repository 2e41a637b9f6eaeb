#pragma once
// Key values: what one key press delivers, as the PC keyboard gave it.
#include <cstdint>
#include <string>

namespace quennick {

// One key press: an ordinary key as its character code (`character` not 0), or an extended key
// as code 0 and its PC scan code. {0, 0} stands for Ctrl+Break, which no read ever returns.
struct Key {
  std::uint8_t character = 0;
  std::uint8_t scan = 0;
  bool operator==(const Key&) const = default;
};

constexpr Key Char(std::uint8_t c) {
  return Key{c, 0};
}
constexpr Key Extended(std::uint8_t scan) {
  return Key{0, scan};
}
constexpr Key kCtrlBreak{0, 0};

// PC scan codes of the extended keys.
namespace scan {
constexpr std::uint8_t kF1 = 59;       // F1 to F10 are 59 to 68
constexpr std::uint8_t kShiftF1 = 84;  // Shift+F1 to Shift+F10: 84 to 93
constexpr std::uint8_t kCtrlF1 = 94;   // Ctrl+F1 to Ctrl+F10: 94 to 103
constexpr std::uint8_t kAltF1 = 104;   // Alt+F1 to Alt+F10: 104 to 113
constexpr std::uint8_t kF11 = 133, kF12 = 134;
constexpr std::uint8_t kShiftF11 = 135, kShiftF12 = 136, kCtrlF11 = 137, kCtrlF12 = 138;
constexpr std::uint8_t kAltF11 = 139, kAltF12 = 140;
constexpr std::uint8_t kHome = 71, kUp = 72, kPgUp = 73, kLeft = 75, kRight = 77, kEnd = 79;
constexpr std::uint8_t kDown = 80, kPgDn = 81, kIns = 82, kDel = 83;
constexpr std::uint8_t kShiftTab = 15;
constexpr std::uint8_t kCtrlLeft = 115, kCtrlRight = 116, kCtrlEnd = 117, kCtrlPgDn = 118;
constexpr std::uint8_t kCtrlHome = 119, kCtrlPgUp = 132;
constexpr std::uint8_t kAlt1 = 120;  // Alt+1 to Alt+0, Alt+- and Alt+=: 120 to 131
constexpr std::uint8_t kAltEqual = 131;
}  // namespace scan

constexpr Key FunctionKey(int n) {  // F1 to F12
  return Extended(n <= 10 ? static_cast<std::uint8_t>(scan::kF1 + n - 1)
                          : static_cast<std::uint8_t>(scan::kF11 + n - 11));
}

// The scan code of a letter key, as Alt plus that letter gives it; 0 for a non-letter.
std::uint8_t LetterScanCode(char letter);

// 1 to 12 when `key` is F1 to F12 alone or with Shift, Ctrl or Alt; otherwise 0.
int FunctionKeyNumber(Key key);

// The key value text: one character, or the character 0 followed by the scan code.
std::string KeyValueText(Key key);

}  // namespace quennick
