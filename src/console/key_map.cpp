/*
 * Turns a host key with its modifiers, or a piece of typed UTF-8 text, into key values. MapKeyDown
 * sends character keys through MapCharacterKey and its two lookup tables, and named keys through
 * one table with a column per modifier. A result of kind Text carries no key: the value then comes
 * from TextKeys, which decodes the text and keeps what UnicodeToCp437 can convert. The tables are
 * constant and nothing is kept between calls, so a key-down and its text are matched by the
 * caller.
 */
#include "console/key_map.h"

#include <array>
#include <utility>

#include "console/cp437.h"

namespace quennick {
namespace {

using Kind = KeyDownEffect::Kind;

// An absent key, which is not the same as CtrlBreak: that one has both fields 0 but is still
// delivered.
constexpr std::optional<Key> None = std::nullopt;

constexpr Key Ext(std::uint8_t scan) {
  return Extended(scan);
}

// The named keys as the PC's enhanced keyboard gives them: plain, with Shift, with Ctrl, with
// Alt. Where several modifiers are held, Alt counts before Ctrl and Ctrl before Shift.
struct NamedKeyRow {
  HostKey key;
  std::optional<Key> plain, shift, ctrl, alt;
};

using namespace scan;
// clang-format off
constexpr NamedKeyRow NamedKeys[] = {
    {HostKey::F1,        Ext(F1),      Ext(ShiftF1),     Ext(CtrlF1),     Ext(AltF1)},
    {HostKey::F2,        Ext(F1 + 1),  Ext(ShiftF1 + 1), Ext(CtrlF1 + 1), Ext(AltF1 + 1)},
    {HostKey::F3,        Ext(F1 + 2),  Ext(ShiftF1 + 2), Ext(CtrlF1 + 2), Ext(AltF1 + 2)},
    {HostKey::F4,        Ext(F1 + 3),  Ext(ShiftF1 + 3), Ext(CtrlF1 + 3), Ext(AltF1 + 3)},
    {HostKey::F5,        Ext(F1 + 4),  Ext(ShiftF1 + 4), Ext(CtrlF1 + 4), Ext(AltF1 + 4)},
    {HostKey::F6,        Ext(F1 + 5),  Ext(ShiftF1 + 5), Ext(CtrlF1 + 5), Ext(AltF1 + 5)},
    {HostKey::F7,        Ext(F1 + 6),  Ext(ShiftF1 + 6), Ext(CtrlF1 + 6), Ext(AltF1 + 6)},
    {HostKey::F8,        Ext(F1 + 7),  Ext(ShiftF1 + 7), Ext(CtrlF1 + 7), Ext(AltF1 + 7)},
    {HostKey::F9,        Ext(F1 + 8),  Ext(ShiftF1 + 8), Ext(CtrlF1 + 8), Ext(AltF1 + 8)},
    {HostKey::F10,       Ext(F1 + 9),  Ext(ShiftF1 + 9), Ext(CtrlF1 + 9), Ext(AltF1 + 9)},
    {HostKey::F11,       Ext(F11),     Ext(ShiftF11),    Ext(CtrlF11),    Ext(AltF11)},
    {HostKey::F12,       Ext(F12),     Ext(ShiftF12),    Ext(CtrlF12),    Ext(AltF12)},
    {HostKey::Home,      Ext(Home),    Ext(Home),        Ext(CtrlHome),   Ext(AltHome)},
    {HostKey::Up,        Ext(Up),      Ext(Up),          Ext(CtrlUp),     Ext(AltUp)},
    {HostKey::PageUp,    Ext(PgUp),    Ext(PgUp),        Ext(CtrlPgUp),   Ext(AltPgUp)},
    {HostKey::Left,      Ext(Left),    Ext(Left),        Ext(CtrlLeft),   Ext(AltLeft)},
    {HostKey::Right,     Ext(Right),   Ext(Right),       Ext(CtrlRight),  Ext(AltRight)},
    {HostKey::End,       Ext(End),     Ext(End),         Ext(CtrlEnd),    Ext(AltEnd)},
    {HostKey::Down,      Ext(Down),    Ext(Down),        Ext(CtrlDown),   Ext(AltDown)},
    {HostKey::PageDown,  Ext(PgDn),    Ext(PgDn),        Ext(CtrlPgDn),   Ext(AltPgDn)},
    {HostKey::Insert,    Ext(Ins),     Ext(Ins),         Ext(CtrlIns),    Ext(AltIns)},
    {HostKey::Delete,    Ext(Del),     Ext(Del),         Ext(CtrlDel),    Ext(AltDel)},
    {HostKey::Enter,     Char(13),     Char(13),         Char(10),        None},  // Alt+Enter is the window's
    {HostKey::Backspace, Char(8),      Char(8),          Char(127),       Ext(Backspace)},
    {HostKey::Tab,       Char(9),      Ext(ShiftTab),    Ext(CtrlTab),    Ext(AltTab)},
    {HostKey::Escape,    Char(27),     Char(27),         Char(27),        Ext(Escape)},
    {HostKey::Pause,     None,         None,             CtrlBreak,       None},  // Ctrl+Pause is Ctrl+Break
};

// Character keys with Ctrl, beside the letters (Ctrl+A to Ctrl+Z are 1 to 26).
constexpr std::pair<char, Key> CtrlCharacters[] = {
    {'[', Char(27)}, {'\\', Char(28)}, {']', Char(29)}, {'6', Char(30)},
    {'-', Char(31)}, {'2', Ext(CtrlAt)}, {' ', Char(' ')},
};

// Character keys with Alt, beside the letters (Alt plus a letter gives the letter's scan code).
constexpr std::pair<char, Key> AltCharacters[] = {
    {'1', Ext(Alt1)},     {'2', Ext(Alt1 + 1)},      {'3', Ext(Alt1 + 2)},  {'4', Ext(Alt1 + 3)},
    {'5', Ext(Alt1 + 4)}, {'6', Ext(Alt1 + 5)},      {'7', Ext(Alt1 + 6)},  {'8', Ext(Alt1 + 7)},
    {'9', Ext(Alt1 + 8)}, {'0', Ext(Alt1 + 9)},      {'-', Ext(AltMinus)},  {'=', Ext(AltEqual)},
    {'[', Ext(LeftBracket)}, {']', Ext(RightBracket)}, {';', Ext(Semicolon)}, {'\'', Ext(Apostrophe)},
    {'`', Ext(Grave)},    {'\\', Ext(Backslash)}, {',', Ext(Comma)},     {'.', Ext(Period)},
    {'/', Ext(Slash)},    {' ', Char(' ')},
};
// clang-format on

KeyDownEffect Deliver(std::optional<Key> key) {
  // The default effect is Kind::Nothing, so a None in a table and a failed Lookup both end here
  // and the key press has no result.
  if (!key) return {};
  return {Kind::Deliver, *key};
}

std::optional<Key> Lookup(const auto& table, char c) {
  for (const auto& [from, key] : table) {
    if (from == c) return key;
  }
  return std::nullopt;
}

// Shift and right_alt are not looked at here: with either alone the key falls through to Text, and
// the typed text brings the capital or the AltGr character.
KeyDownEffect MapCharacterKey(char c, KeyModifiers modifiers) {
  bool letter = c >= 'a' && c <= 'z';
  if (modifiers.alt) {
    // The letter test must come first: LetterScanCode gives 0 for a non-letter, and Extended(0)
    // equals CtrlBreak.
    if (letter) return Deliver(Extended(LetterScanCode(c)));
    return Deliver(Lookup(AltCharacters, c));
  }
  if (modifiers.ctrl) {
    // For 'c' this is 99 - 97 + 1 = 3, the Ctrl+C that BreakQueued looks for in the queue.
    if (letter) return Deliver(Char(static_cast<std::uint8_t>(c - 'a' + 1)));
    return Deliver(Lookup(CtrlCharacters, c));
  }
  return {Kind::Text, {}};
}

// The length of the UTF-8 sequence that `first` begins; 0 for a byte that begins none.
int SequenceLength(unsigned char first) {
  if (first < 0x80) return 1;
  if (first >= 0xC0 && first < 0xE0) return 2;
  if (first >= 0xE0 && first < 0xF0) return 3;
  if (first >= 0xF0 && first < 0xF8) return 4;
  // Continuation bytes 0x80 to 0xBF and bytes from 0xF8 up land here.
  return 0;
}

// The next character of `utf8` from `at`, which moves past it; nothing for a malformed byte,
// which is then skipped alone.
std::optional<char32_t> NextCharacter(std::string_view utf8, std::size_t& at) {
  // The cast matters where char is signed: a byte from 0x80 up would otherwise be negative and
  // fail the range tests and shifts below.
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(utf8[i]); };
  unsigned char first = byte(at);
  int length = SequenceLength(first);
  // Tests the length before any later byte is read, so a sequence cut off by the end of the text
  // is never read past it.
  if (length == 0 || at + static_cast<std::size_t>(length) > utf8.size()) {
    ++at;
    return std::nullopt;
  }
  // Keeps the payload bits of the first byte: the mask is 0x1F, 0x0F or 0x07 for lengths 2, 3 and
  // 4. For C3 A9, 0xC3 gives 3, and the loop makes (3 << 6) | 0x29 = 0xE9.
  char32_t c = length == 1 ? first : first & (0x7F >> length);
  for (int i = 1; i < length; ++i) {
    unsigned char next = byte(at + static_cast<std::size_t>(i));
    if ((next >> 6) != 0x2) {
      // Only the first byte is given up, so the byte that broke the sequence is tried again as a
      // start: C3 41 still yields 'A'.
      ++at;
      return std::nullopt;
    }
    c = (c << 6) | (next & 0x3F);
  }
  // Indexed by length, the least value that needs that many bytes. It rejects overlong forms: C0
  // AF decodes to 0x2F, below 0x80.
  constexpr char32_t Smallest[] = {0, 0, 0x80, 0x800, 0x10000};
  bool valid = c >= Smallest[length] && c <= 0x10FFFF && (c < 0xD800 || c > 0xDFFF);
  if (!valid) {
    ++at;
    return std::nullopt;
  }
  at += static_cast<std::size_t>(length);
  return c;
}

}  // namespace

KeyDownEffect MapKeyDown(HostKey key, KeyModifiers modifiers) {
  if (key == HostKey::Other) {
    // right_alt is left out of this test, so a character typed with AltGr still arrives as text.
    if (modifiers.ctrl || modifiers.alt) return {};
    return {Kind::Text, {}};
  }
  auto value = static_cast<std::uint16_t>(key);
  // Named keys start at 0x100, so a smaller value is the character itself.
  if (value < 0x100) return MapCharacterKey(static_cast<char>(value), modifiers);

  // For named keys the right Alt counts as Alt, unlike for character keys.
  bool alt = modifiers.alt || modifiers.right_alt;
  // Must precede the table, whose None for Alt+Enter would turn the key into Nothing.
  if (key == HostKey::Enter && alt) return {Kind::ToggleFullScreen, {}};
  for (const NamedKeyRow& row : NamedKeys) {
    if (row.key != key) continue;
    if (alt) return Deliver(row.alt);
    if (modifiers.ctrl) return Deliver(row.ctrl);
    // Shift+F3, for example, gives scan code 84 + 2 = 86.
    if (modifiers.shift) return Deliver(row.shift);
    return Deliver(row.plain);
  }
  return {};
}

std::vector<Key> TextKeys(std::string_view utf8) {
  std::vector<Key> keys;
  std::size_t at = 0;
  // Ends for any input, since NextCharacter moves `at` by at least one byte even when it returns
  // nothing.
  while (at < utf8.size()) {
    std::optional<char32_t> c = NextCharacter(utf8, at);
    if (!c) continue;
    if (std::optional<std::uint8_t> code = UnicodeToCp437(*c)) keys.push_back(Char(*code));
  }
  return keys;
}

}  // namespace quennick
