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
constexpr Key CtrlBreak{0, 0};

// The PC scan codes that extended key values carry, each named once. A key alone names the
// code of its place on the keyboard, which Alt plus that key also gives (Alt+Q is 0,16).
namespace scan {
// clang-format off
constexpr std::uint8_t Escape = 1, CtrlAt = 3 /* Ctrl+2 */, Backspace = 14, Tab = 15;
constexpr std::uint8_t ShiftTab = Tab;
constexpr std::uint8_t Q = 16, W = 17, E = 18, R = 19, T = 20, Y = 21, U = 22, I = 23, O = 24, P = 25;
constexpr std::uint8_t LeftBracket = 26, RightBracket = 27;
constexpr std::uint8_t A = 30, S = 31, D = 32, F = 33, G = 34, H = 35, J = 36, K = 37, L = 38;
constexpr std::uint8_t Semicolon = 39, Apostrophe = 40, Grave = 41, Backslash = 43;
constexpr std::uint8_t Z = 44, X = 45, C = 46, V = 47, B = 48, N = 49, M = 50;
constexpr std::uint8_t Comma = 51, Period = 52, Slash = 53;
constexpr std::uint8_t F1 = 59;        // F1 to F10 are 59 to 68
constexpr std::uint8_t Home = 71, Up = 72, PgUp = 73, Left = 75, Right = 77, End = 79;
constexpr std::uint8_t Down = 80, PgDn = 81, Ins = 82, Del = 83;
constexpr std::uint8_t ShiftF1 = 84;   // Shift+F1 to Shift+F10: 84 to 93
constexpr std::uint8_t CtrlF1 = 94;    // Ctrl+F1 to Ctrl+F10: 94 to 103
constexpr std::uint8_t AltF1 = 104;    // Alt+F1 to Alt+F10: 104 to 113
constexpr std::uint8_t CtrlLeft = 115, CtrlRight = 116, CtrlEnd = 117, CtrlPgDn = 118;
constexpr std::uint8_t CtrlHome = 119;
constexpr std::uint8_t Alt1 = 120;     // Alt+1 to Alt+9 and Alt+0: 120 to 129
constexpr std::uint8_t AltMinus = 130, AltEqual = 131, CtrlPgUp = 132;
constexpr std::uint8_t F11 = 133, F12 = 134, ShiftF11 = 135, ShiftF12 = 136;
constexpr std::uint8_t CtrlF11 = 137, CtrlF12 = 138, AltF11 = 139, AltF12 = 140;
constexpr std::uint8_t CtrlUp = 141, CtrlDown = 145, CtrlIns = 146, CtrlDel = 147, CtrlTab = 148;
constexpr std::uint8_t AltHome = 151, AltUp = 152, AltPgUp = 153, AltLeft = 155;
constexpr std::uint8_t AltRight = 157, AltEnd = 159, AltDown = 160, AltPgDn = 161;
constexpr std::uint8_t AltIns = 162, AltDel = 163, AltTab = 165;
// clang-format on
}  // namespace scan

constexpr Key FunctionKey(int n) {  // F1 to F12
  return Extended(n <= 10 ? static_cast<std::uint8_t>(scan::F1 + n - 1)
                          : static_cast<std::uint8_t>(scan::F11 + n - 11));
}

// The scan code of a letter key, as Alt plus that letter gives it; 0 for a non-letter.
std::uint8_t LetterScanCode(char letter);

// True when `scan` is a letter key's code (Alt plus a letter).
bool IsLetterScanCode(std::uint8_t scan);

// 1 to 12 when `key` is F1 to F12 alone or with Shift, Ctrl or Alt; otherwise 0.
int FunctionKeyNumber(Key key);

// The key value text: one character, or the character 0 followed by the scan code.
std::string KeyValueText(Key key);

}  // namespace quennick
