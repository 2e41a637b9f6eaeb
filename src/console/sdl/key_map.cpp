#include "console/sdl/key_map.h"

#include <array>
#include <utility>

#include "console/cp437.h"

namespace quennick {
namespace {

using Kind = KeyDownEffect::Kind;

constexpr std::optional<Key> kNone = std::nullopt;

// The named keys as the PC's enhanced keyboard gives them: plain, with Shift, with Ctrl, with
// Alt. Where several modifiers are held, Alt counts before Ctrl and Ctrl before Shift.
struct NamedKeyRow {
  HostKey key;
  std::optional<Key> plain, shift, ctrl, alt;
};

constexpr NamedKeyRow kNamedKeys[] = {
    {HostKey::kF1, Extended(59), Extended(84), Extended(94), Extended(104)},
    {HostKey::kF2, Extended(60), Extended(85), Extended(95), Extended(105)},
    {HostKey::kF3, Extended(61), Extended(86), Extended(96), Extended(106)},
    {HostKey::kF4, Extended(62), Extended(87), Extended(97), Extended(107)},
    {HostKey::kF5, Extended(63), Extended(88), Extended(98), Extended(108)},
    {HostKey::kF6, Extended(64), Extended(89), Extended(99), Extended(109)},
    {HostKey::kF7, Extended(65), Extended(90), Extended(100), Extended(110)},
    {HostKey::kF8, Extended(66), Extended(91), Extended(101), Extended(111)},
    {HostKey::kF9, Extended(67), Extended(92), Extended(102), Extended(112)},
    {HostKey::kF10, Extended(68), Extended(93), Extended(103), Extended(113)},
    {HostKey::kF11, Extended(133), Extended(135), Extended(137), Extended(139)},
    {HostKey::kF12, Extended(134), Extended(136), Extended(138), Extended(140)},
    {HostKey::kHome, Extended(71), Extended(71), Extended(119), Extended(151)},
    {HostKey::kUp, Extended(72), Extended(72), Extended(141), Extended(152)},
    {HostKey::kPageUp, Extended(73), Extended(73), Extended(132), Extended(153)},
    {HostKey::kLeft, Extended(75), Extended(75), Extended(115), Extended(155)},
    {HostKey::kRight, Extended(77), Extended(77), Extended(116), Extended(157)},
    {HostKey::kEnd, Extended(79), Extended(79), Extended(117), Extended(159)},
    {HostKey::kDown, Extended(80), Extended(80), Extended(145), Extended(160)},
    {HostKey::kPageDown, Extended(81), Extended(81), Extended(118), Extended(161)},
    {HostKey::kInsert, Extended(82), Extended(82), Extended(146), Extended(162)},
    {HostKey::kDelete, Extended(83), Extended(83), Extended(147), Extended(163)},
    {HostKey::kEnter, Char(13), Char(13), Char(10), kNone},  // Alt+Enter is the window's
    {HostKey::kBackspace, Char(8), Char(8), Char(127), Extended(14)},
    {HostKey::kTab, Char(9), Extended(15), Extended(148), Extended(165)},
    {HostKey::kEscape, Char(27), Char(27), Char(27), Extended(1)},
    {HostKey::kPause, kNone, kNone, kCtrlBreak, kNone},  // Ctrl+Pause is Ctrl+Break
};

// Character keys with Ctrl, beside the letters (Ctrl+A to Ctrl+Z are 1 to 26).
constexpr std::pair<char, Key> kCtrlCharacters[] = {
    {'[', Char(27)}, {'\\', Char(28)},   {']', Char(29)},  {'6', Char(30)},
    {'-', Char(31)}, {'2', Extended(3)}, {' ', Char(' ')},
};

// Character keys with Alt, beside the letters (Alt plus a letter gives the letter's scan code).
constexpr std::pair<char, Key> kAltCharacters[] = {
    {'1', Extended(120)}, {'2', Extended(121)}, {'3', Extended(122)}, {'4', Extended(123)},
    {'5', Extended(124)}, {'6', Extended(125)}, {'7', Extended(126)}, {'8', Extended(127)},
    {'9', Extended(128)}, {'0', Extended(129)}, {'-', Extended(130)}, {'=', Extended(131)},
    {'[', Extended(26)},  {']', Extended(27)},  {';', Extended(39)},  {'\'', Extended(40)},
    {'`', Extended(41)},  {'\\', Extended(43)}, {',', Extended(51)},  {'.', Extended(52)},
    {'/', Extended(53)},  {' ', Char(' ')},
};

KeyDownEffect Deliver(std::optional<Key> key) {
  if (!key) return {};
  return {Kind::kDeliver, *key};
}

std::optional<Key> Lookup(const auto& table, char c) {
  for (const auto& [from, key] : table) {
    if (from == c) return key;
  }
  return std::nullopt;
}

KeyDownEffect MapCharacterKey(char c, KeyModifiers modifiers) {
  bool letter = c >= 'a' && c <= 'z';
  if (modifiers.alt) {
    if (letter) return Deliver(Extended(LetterScanCode(c)));
    return Deliver(Lookup(kAltCharacters, c));
  }
  if (modifiers.ctrl) {
    if (letter) return Deliver(Char(static_cast<std::uint8_t>(c - 'a' + 1)));
    return Deliver(Lookup(kCtrlCharacters, c));
  }
  return {Kind::kText, {}};
}

// The length of the UTF-8 sequence that `first` begins; 0 for a byte that begins none.
int SequenceLength(unsigned char first) {
  if (first < 0x80) return 1;
  if (first >= 0xC0 && first < 0xE0) return 2;
  if (first >= 0xE0 && first < 0xF0) return 3;
  if (first >= 0xF0 && first < 0xF8) return 4;
  return 0;
}

// The next character of `utf8` from `at`, which moves past it; nothing for a malformed byte,
// which is then skipped alone.
std::optional<char32_t> NextCharacter(std::string_view utf8, std::size_t& at) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
  unsigned char first = byte(at);
  int length = SequenceLength(first);
  if (length == 0 || at + static_cast<std::size_t>(length) > utf8.size()) {
    ++at;
    return std::nullopt;
  }
  char32_t c = length == 1 ? first : first & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    unsigned char next = byte(at + static_cast<std::size_t>(i));
    if ((next >> 6) != 0x2) {
      ++at;
      return std::nullopt;
    }
    c = (c << 6) | (next & 0x3F);
  }
  constexpr char32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
  bool valid = c >= kSmallest[length] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
  if (!valid) {
    ++at;
    return std::nullopt;
  }
  at += static_cast<std::size_t>(length);
  return c;
}

}  // namespace

KeyDownEffect MapKeyDown(HostKey key, KeyModifiers modifiers) {
  if (key == HostKey::kOther) {
    if (modifiers.ctrl || modifiers.alt) return {};
    return {Kind::kText, {}};
  }
  auto value = static_cast<std::uint16_t>(key);
  if (value < 0x100) return MapCharacterKey(static_cast<char>(value), modifiers);

  bool alt = modifiers.alt || modifiers.right_alt;
  if (key == HostKey::kEnter && alt) return {Kind::kToggleFullScreen, {}};
  for (const NamedKeyRow& row : kNamedKeys) {
    if (row.key != key) continue;
    if (alt) return Deliver(row.alt);
    if (modifiers.ctrl) return Deliver(row.ctrl);
    if (modifiers.shift) return Deliver(row.shift);
    return Deliver(row.plain);
  }
  return {};
}

std::vector<Key> TextKeys(std::string_view utf8) {
  std::vector<Key> keys;
  std::size_t at = 0;
  while (at < utf8.size()) {
    std::optional<char32_t> c = NextCharacter(utf8, at);
    if (!c) continue;
    if (std::optional<std::uint8_t> code = UnicodeToCp437(*c)) keys.push_back(Char(*code));
  }
  return keys;
}

}  // namespace quennick
