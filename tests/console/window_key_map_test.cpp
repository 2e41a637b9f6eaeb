/*
 * Checks the two ways in which input becomes key values. MapKeyDown takes a host key with its
 * modifiers and answers with an effect: deliver a value, leave the key to the text input, switch
 * full screen, or nothing. TextKeys takes typed UTF-8 and gives the code page 437 keys for it. The
 * two must split the work between them, so the tables also pin which keys are left to text and
 * which characters text must not deliver. Sweeps over the function keys and the letters cover what
 * the tables only sample.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/sdl/key_map.h"

namespace quennick {
namespace {

using Kind = KeyDownEffect::Kind;

constexpr KeyModifiers kPlain{};
constexpr KeyModifiers kShift{.shift = true};
constexpr KeyModifiers kCtrl{.ctrl = true};
constexpr KeyModifiers kAlt{.alt = true};
// Sets right_alt and leaves alt false. The rows below expect this to act as Alt on F5 and Enter
// but as ordinary typing on a letter, since many layouts reach extra characters through AltGr.
constexpr KeyModifiers kAltGr{.right_alt = true};

KeyDownEffect Delivers(Key key) {
  return {Kind::kDeliver, key};
}
// No key goes with these two effects, so theirs is left value-initialised.
constexpr KeyDownEffect kText{Kind::kText, {}};
constexpr KeyDownEffect kNothing{Kind::kNothing, {}};

struct KeyDownCase {
  const char* name;
  HostKey key;
  KeyModifiers modifiers;
  KeyDownEffect effect;
};

// Both parts of the key are printed as numbers, so a failure on Enter shows 13 and not a line
// break.
std::string Describe(const KeyDownEffect& e) {
  return "kind " + std::to_string(static_cast<int>(e.kind)) + " key (" +
         std::to_string(e.key.character) + "," + std::to_string(e.key.scan) + ")";
}

TEST(WindowKeyMap, GivesThePcKeyValues) {
  // The function keys run in blocks: F1 to F10 are 59 to 68 plain, so F5 is 63, and F5 moves to 88
  // with Shift, 98 with Ctrl and 108 with Alt. F11 and F12 lie apart at 133 and 134. Ctrl with a
  // letter gives its place in the alphabet, as C gives 3; Ctrl+[ gives 27, the same value as
  // Escape. With both Ctrl and Alt down, Alt decides.
  const KeyDownCase cases[] = {
      {"F1", HostKey::kF1, kPlain, Delivers(Extended(59))},
      {"F10", HostKey::kF10, kPlain, Delivers(Extended(68))},
      {"F11", HostKey::kF11, kPlain, Delivers(Extended(133))},
      {"F12", HostKey::kF12, kPlain, Delivers(Extended(134))},
      {"Shift+F5", HostKey::kF5, kShift, Delivers(Extended(88))},
      {"Ctrl+F5", HostKey::kF5, kCtrl, Delivers(Extended(98))},
      {"Alt+F5", HostKey::kF5, kAlt, Delivers(Extended(108))},
      {"Alt counts before Ctrl",
       HostKey::kF5,
       {.ctrl = true, .alt = true},
       Delivers(Extended(108))},
      {"right Alt with F5 is Alt", HostKey::kF5, kAltGr, Delivers(Extended(108))},
      {"Shift+F12", HostKey::kF12, kShift, Delivers(Extended(136))},
      {"Alt+F11", HostKey::kF11, kAlt, Delivers(Extended(139))},
      {"Up", HostKey::kUp, kPlain, Delivers(Extended(72))},
      {"Down", HostKey::kDown, kPlain, Delivers(Extended(80))},
      {"Left", HostKey::kLeft, kPlain, Delivers(Extended(75))},
      {"Right", HostKey::kRight, kPlain, Delivers(Extended(77))},
      {"Home", HostKey::kHome, kPlain, Delivers(Extended(71))},
      {"End", HostKey::kEnd, kPlain, Delivers(Extended(79))},
      {"PgUp", HostKey::kPageUp, kPlain, Delivers(Extended(73))},
      {"PgDn", HostKey::kPageDown, kPlain, Delivers(Extended(81))},
      {"Ins", HostKey::kInsert, kPlain, Delivers(Extended(82))},
      {"Del", HostKey::kDelete, kPlain, Delivers(Extended(83))},
      {"Shift+Home is Home", HostKey::kHome, kShift, Delivers(Extended(71))},
      {"Ctrl+Left", HostKey::kLeft, kCtrl, Delivers(Extended(115))},
      {"Ctrl+Right", HostKey::kRight, kCtrl, Delivers(Extended(116))},
      {"Ctrl+End", HostKey::kEnd, kCtrl, Delivers(Extended(117))},
      {"Ctrl+PgDn", HostKey::kPageDown, kCtrl, Delivers(Extended(118))},
      {"Ctrl+Home", HostKey::kHome, kCtrl, Delivers(Extended(119))},
      {"Ctrl+PgUp", HostKey::kPageUp, kCtrl, Delivers(Extended(132))},
      {"Enter", HostKey::kEnter, kPlain, Delivers(Char(13))},
      {"Ctrl+Enter", HostKey::kEnter, kCtrl, Delivers(Char(10))},
      {"Alt+Enter is the window's", HostKey::kEnter, kAlt, {Kind::kToggleFullScreen, {}}},
      {"right Alt+Enter too", HostKey::kEnter, kAltGr, {Kind::kToggleFullScreen, {}}},
      {"Backspace", HostKey::kBackspace, kPlain, Delivers(Char(8))},
      {"Escape", HostKey::kEscape, kPlain, Delivers(Char(27))},
      {"Tab", HostKey::kTab, kPlain, Delivers(Char(9))},
      {"Shift+Tab", HostKey::kTab, kShift, Delivers(Extended(15))},
      {"Ctrl+Pause is Ctrl+Break", HostKey::kPause, kCtrl, Delivers(kCtrlBreak)},
      {"Pause alone gives nothing", HostKey::kPause, kPlain, kNothing},
      {"Ctrl+A", CharacterKey('a'), kCtrl, Delivers(Char(1))},
      {"Ctrl+C", CharacterKey('c'), kCtrl, Delivers(Char(3))},
      {"Ctrl+Z", CharacterKey('z'), kCtrl, Delivers(Char(26))},
      {"Ctrl+Shift+U is Ctrl+U",
       CharacterKey('u'),
       {.shift = true, .ctrl = true},
       Delivers(Char(21))},
      {"Ctrl+[", CharacterKey('['), kCtrl, Delivers(Char(27))},
      {"Ctrl+\\", CharacterKey('\\'), kCtrl, Delivers(Char(28))},
      {"Ctrl+]", CharacterKey(']'), kCtrl, Delivers(Char(29))},
      {"Ctrl+6", CharacterKey('6'), kCtrl, Delivers(Char(30))},
      {"Ctrl+-", CharacterKey('-'), kCtrl, Delivers(Char(31))},
      {"Ctrl+. gives nothing", CharacterKey('.'), kCtrl, kNothing},
      {"Alt+A", CharacterKey('a'), kAlt, Delivers(Extended(30))},
      {"Alt+Q", CharacterKey('q'), kAlt, Delivers(Extended(16))},
      {"Alt+M", CharacterKey('m'), kAlt, Delivers(Extended(50))},
      {"Alt+1", CharacterKey('1'), kAlt, Delivers(Extended(120))},
      {"Alt+0", CharacterKey('0'), kAlt, Delivers(Extended(129))},
      {"Alt+-", CharacterKey('-'), kAlt, Delivers(Extended(130))},
      {"Alt+=", CharacterKey('='), kAlt, Delivers(Extended(131))},
      {"a letter comes as text", CharacterKey('a'), kPlain, kText},
      {"a shifted digit comes as text", CharacterKey('1'), kShift, kText},
      {"AltGr with a letter comes as text", CharacterKey('q'), kAltGr, kText},
      {"a key of no value of its own comes as text", HostKey::kOther, kShift, kText},
      {"with Ctrl such a key gives nothing", HostKey::kOther, kCtrl, kNothing},
      {"with Alt such a key gives nothing", HostKey::kOther, kAlt, kNothing},
  };
  for (const KeyDownCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDownEffect got = MapKeyDown(c.key, c.modifiers);
    EXPECT_EQ(got, c.effect) << "got " << Describe(got) << ", want " << Describe(c.effect);
  }
}

// The interception knows F1 to F12 by the key alone: every modifier must keep the number.
TEST(WindowKeyMap, FunctionKeysWithAnyModifierKeepTheirNumber) {
  // Must stay in order from F1 to F12: the loop finds the key for number n at index n - 1.
  const HostKey keys[] = {HostKey::kF1, HostKey::kF2,  HostKey::kF3,  HostKey::kF4,
                          HostKey::kF5, HostKey::kF6,  HostKey::kF7,  HostKey::kF8,
                          HostKey::kF9, HostKey::kF10, HostKey::kF11, HostKey::kF12};
  const KeyModifiers modifiers[] = {kPlain, kShift, kCtrl, kAlt, kAltGr};
  for (int n = 1; n <= 12; ++n) {
    for (const KeyModifiers& m : modifiers) {
      KeyDownEffect got = MapKeyDown(keys[n - 1], m);
      // Stops the test here, because the key is only worth reading when the effect delivers one.
      ASSERT_EQ(got.kind, Kind::kDeliver) << "F" << n;
      // Many values lead back to one number: F5 arrives as 63, 88, 98 or 108, and each must give
      // 5.
      EXPECT_EQ(FunctionKeyNumber(got.key), n)
          << "F" << n << " shift " << m.shift << " ctrl " << m.ctrl << " alt " << m.alt;
    }
  }
}

// The codes follow the keyboard's rows and not the alphabet: Q is 16, A is 30 and M is 50. That is
// why a lookup per letter is checked over the whole range.
TEST(WindowKeyMap, AltWithEveryLetterGivesItsScanCode) {
  for (char c = 'a'; c <= 'z'; ++c) {
    EXPECT_EQ(MapKeyDown(CharacterKey(c), kAlt), Delivers(Extended(LetterScanCode(c)))) << c;
    // Without this, the line above would still pass if both functions gave 0 for a letter.
    EXPECT_NE(LetterScanCode(c), 0) << c;
  }
}

// The text is held as raw bytes, so a case can carry UTF-8 that is malformed or cut short.
struct TextCase {
  const char* name;
  std::string utf8;
  std::vector<Key> keys;
};

TEST(WindowKeyMap, TypedTextBecomesCodePage437) {
  const TextCase cases[] = {
      {"ASCII", "aZ 9~", {Char('a'), Char('Z'), Char(' '), Char('9'), Char('~')}},
      {"accented letters", "\u00e9\u00c7\u00df", {Char(130), Char(128), Char(225)}},
      {"mixed", "A\u00e91", {Char('A'), Char(130), Char('1')}},
      {"box drawing and symbols", "\u2588\u00b0\u00a0", {Char(219), Char(248), Char(255)}},
      {"a character the code page lacks is dropped", "a\u20acb", {Char('a'), Char('b')}},
      {"control characters never come from text", "\t\r\x7f", {}},
      {"the code page's pictures of control codes are dropped", "\u263a\u2302", {}},
      {"a stray continuation byte is dropped", "\x80x", {Char('x')}},
      {"an overlong form is dropped", "\xc0\xaf", {}},
      {"a cut-off sequence is dropped", "y\xc3", {Char('y')}},
      {"a surrogate is dropped", "\xed\xa0\x80z", {Char('z')}},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(TextKeys(c.utf8), c.keys);
  }
}

}  // namespace
}  // namespace quennick
