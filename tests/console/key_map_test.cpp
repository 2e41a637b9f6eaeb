/*
 * Checks that a key gives the same PC key value whichever way it reaches the program. MapKeyDown
 * turns a key and its modifiers into an effect: a key value to deliver, a window action, nothing,
 * or a note that the character will come as text. TextKeys handles that text and turns UTF-8 into
 * code page 437 characters. The last test sends each modified key down two paths, an SDL event
 * through HostKeyOf, ModifiersOf and MapKeyDown, and terminal bytes through EscapeParser, and
 * expects one and the same key from both.
 */
#include "console/key_map.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/sdl/key_map.h"
#include "console/terminal/escape_parser.h"

namespace quennick {
namespace {

using Kind = KeyDownEffect::Kind;

constexpr KeyModifiers Plain{};
constexpr KeyModifiers Shift{.shift = true};
constexpr KeyModifiers Ctrl{.ctrl = true};
constexpr KeyModifiers Alt{.alt = true};
// Sets right_alt and leaves alt false, because the right key has two roles: it counts as Alt with
// F5 or Enter, but with a letter it leaves the key to arrive as text.
constexpr KeyModifiers AltGr{.right_alt = true};

KeyDownEffect Delivers(Key key) {
  return {Kind::Deliver, key};
}
// The key itself stays empty here, since the character depends on the keyboard layout and comes
// later through TextKeys.
constexpr KeyDownEffect Text{Kind::Text, {}};
constexpr KeyDownEffect Nothing{Kind::Nothing, {}};

struct KeyDownCase {
  const char* name;
  HostKey key;
  KeyModifiers modifiers;
  KeyDownEffect effect;
};

// Shows an effect as numbers in a failure message, so that a wrong kind can be told from a wrong
// character or scan code.
std::string Describe(const KeyDownEffect& e) {
  return "kind " + std::to_string(static_cast<int>(e.kind)) + " key (" +
         std::to_string(e.key.character) + "," + std::to_string(e.key.scan) + ")";
}

// Alt is looked at before Ctrl, and a modifier without a value of its own for the key is dropped,
// so Shift+Home is Home. Alt+Enter delivers no key at all, as it switches the window to full
// screen and back. Ctrl or Alt with a key that has no such value gives Nothing rather than Text,
// so that no stray character is typed.
TEST(KeyMap, GivesThePcKeyValues) {
  // Function keys run in blocks of ten. F5 is the fifth of its block, so Shift, Ctrl and Alt give
  // 84 + 4 = 88, 94 + 4 = 98 and 104 + 4 = 108. F11 and F12 lie outside these blocks, from 133 on.
  // Ctrl with a letter gives its place in the alphabet, so Ctrl+U is 21 with or without Shift. Alt
  // with the digits 1 to 9 and then 0 gives 120 to 129.
  const KeyDownCase cases[] = {
      {"F1", HostKey::F1, Plain, Delivers(Extended(59))},
      {"F10", HostKey::F10, Plain, Delivers(Extended(68))},
      {"F11", HostKey::F11, Plain, Delivers(Extended(133))},
      {"F12", HostKey::F12, Plain, Delivers(Extended(134))},
      {"Shift+F5", HostKey::F5, Shift, Delivers(Extended(88))},
      {"Ctrl+F5", HostKey::F5, Ctrl, Delivers(Extended(98))},
      {"Alt+F5", HostKey::F5, Alt, Delivers(Extended(108))},
      {"Alt counts before Ctrl", HostKey::F5, {.ctrl = true, .alt = true}, Delivers(Extended(108))},
      {"right Alt with F5 is Alt", HostKey::F5, AltGr, Delivers(Extended(108))},
      {"Shift+F12", HostKey::F12, Shift, Delivers(Extended(136))},
      {"Alt+F11", HostKey::F11, Alt, Delivers(Extended(139))},
      {"Up", HostKey::Up, Plain, Delivers(Extended(72))},
      {"Down", HostKey::Down, Plain, Delivers(Extended(80))},
      {"Left", HostKey::Left, Plain, Delivers(Extended(75))},
      {"Right", HostKey::Right, Plain, Delivers(Extended(77))},
      {"Home", HostKey::Home, Plain, Delivers(Extended(71))},
      {"End", HostKey::End, Plain, Delivers(Extended(79))},
      {"PgUp", HostKey::PageUp, Plain, Delivers(Extended(73))},
      {"PgDn", HostKey::PageDown, Plain, Delivers(Extended(81))},
      {"Ins", HostKey::Insert, Plain, Delivers(Extended(82))},
      {"Del", HostKey::Delete, Plain, Delivers(Extended(83))},
      {"Shift+Home is Home", HostKey::Home, Shift, Delivers(Extended(71))},
      {"Ctrl+Left", HostKey::Left, Ctrl, Delivers(Extended(115))},
      {"Ctrl+Right", HostKey::Right, Ctrl, Delivers(Extended(116))},
      {"Ctrl+End", HostKey::End, Ctrl, Delivers(Extended(117))},
      {"Ctrl+PgDn", HostKey::PageDown, Ctrl, Delivers(Extended(118))},
      {"Ctrl+Home", HostKey::Home, Ctrl, Delivers(Extended(119))},
      {"Ctrl+PgUp", HostKey::PageUp, Ctrl, Delivers(Extended(132))},
      {"Enter", HostKey::Enter, Plain, Delivers(Char(13))},
      {"Ctrl+Enter", HostKey::Enter, Ctrl, Delivers(Char(10))},
      {"Alt+Enter is the window's", HostKey::Enter, Alt, {Kind::ToggleFullScreen, {}}},
      {"right Alt+Enter too", HostKey::Enter, AltGr, {Kind::ToggleFullScreen, {}}},
      {"Backspace", HostKey::Backspace, Plain, Delivers(Char(8))},
      {"Escape", HostKey::Escape, Plain, Delivers(Char(27))},
      {"Tab", HostKey::Tab, Plain, Delivers(Char(9))},
      {"Shift+Tab", HostKey::Tab, Shift, Delivers(Extended(15))},
      {"Ctrl+Pause is Ctrl+Break", HostKey::Pause, Ctrl, Delivers(CtrlBreak)},
      {"Pause alone gives nothing", HostKey::Pause, Plain, Nothing},
      {"Ctrl+A", CharacterKey('a'), Ctrl, Delivers(Char(1))},
      {"Ctrl+C", CharacterKey('c'), Ctrl, Delivers(Char(3))},
      {"Ctrl+Z", CharacterKey('z'), Ctrl, Delivers(Char(26))},
      {"Ctrl+Shift+U is Ctrl+U",
       CharacterKey('u'),
       {.shift = true, .ctrl = true},
       Delivers(Char(21))},
      {"Ctrl+[", CharacterKey('['), Ctrl, Delivers(Char(27))},
      {"Ctrl+\\", CharacterKey('\\'), Ctrl, Delivers(Char(28))},
      {"Ctrl+]", CharacterKey(']'), Ctrl, Delivers(Char(29))},
      {"Ctrl+6", CharacterKey('6'), Ctrl, Delivers(Char(30))},
      {"Ctrl+-", CharacterKey('-'), Ctrl, Delivers(Char(31))},
      {"Ctrl+. gives nothing", CharacterKey('.'), Ctrl, Nothing},
      {"Alt+A", CharacterKey('a'), Alt, Delivers(Extended(30))},
      {"Alt+Q", CharacterKey('q'), Alt, Delivers(Extended(16))},
      {"Alt+M", CharacterKey('m'), Alt, Delivers(Extended(50))},
      {"Alt+1", CharacterKey('1'), Alt, Delivers(Extended(120))},
      {"Alt+0", CharacterKey('0'), Alt, Delivers(Extended(129))},
      {"Alt+-", CharacterKey('-'), Alt, Delivers(Extended(130))},
      {"Alt+=", CharacterKey('='), Alt, Delivers(Extended(131))},
      {"a letter comes as text", CharacterKey('a'), Plain, Text},
      {"a shifted digit comes as text", CharacterKey('1'), Shift, Text},
      {"AltGr with a letter comes as text", CharacterKey('q'), AltGr, Text},
      {"a key of no value of its own comes as text", HostKey::Other, Shift, Text},
      {"with Ctrl such a key gives nothing", HostKey::Other, Ctrl, Nothing},
      {"with Alt such a key gives nothing", HostKey::Other, Alt, Nothing},
  };
  for (const KeyDownCase& c : cases) {
    SCOPED_TRACE(c.name);
    KeyDownEffect got = MapKeyDown(c.key, c.modifiers);
    EXPECT_EQ(got, c.effect) << "got " << Describe(got) << ", want " << Describe(c.effect);
  }
}

// The interception knows F1 to F12 by the key alone: every modifier must keep the number.
TEST(KeyMap, FunctionKeysWithAnyModifierKeepTheirNumber) {
  // Listed in order, so that keys[n - 1] is the key whose number must come back as n.
  const HostKey keys[] = {HostKey::F1, HostKey::F2,  HostKey::F3,  HostKey::F4,
                          HostKey::F5, HostKey::F6,  HostKey::F7,  HostKey::F8,
                          HostKey::F9, HostKey::F10, HostKey::F11, HostKey::F12};
  const KeyModifiers modifiers[] = {Plain, Shift, Ctrl, Alt, AltGr};
  // Twelve keys with five sets of modifiers make 60 presses. Shift+F5 has scan code 88 and Alt+F5
  // 108, yet FunctionKeyNumber must give 5 for both.
  for (int n = 1; n <= 12; ++n) {
    for (const KeyModifiers& m : modifiers) {
      KeyDownEffect got = MapKeyDown(keys[n - 1], m);
      // Stops the test here, because an effect of another kind carries no key whose number could
      // be checked.
      ASSERT_EQ(got.kind, Kind::Deliver) << "F" << n;
      EXPECT_EQ(FunctionKeyNumber(got.key), n)
          << "F" << n << " shift " << m.shift << " ctrl " << m.ctrl << " alt " << m.alt;
    }
  }
}

// MapKeyDown is compared with LetterScanCode itself, so the two cannot drift apart. The second
// check is needed because the first would also hold if both gave 0 for a letter.
TEST(KeyMap, AltWithEveryLetterGivesItsScanCode) {
  for (char c = 'a'; c <= 'z'; ++c) {
    EXPECT_EQ(MapKeyDown(CharacterKey(c), Alt), Delivers(Extended(LetterScanCode(c)))) << c;
    EXPECT_NE(LetterScanCode(c), 0) << c;
  }
}

// The expected keys are a list because one piece of text may give several keys, or none when all
// its characters are dropped.
struct TextCase {
  const char* name;
  std::string utf8;
  std::vector<Key> keys;
};

// One character may take several bytes but gives at most one key: the two bytes of U+00E9 become
// Char(130). What has no code is dropped without a replacement, and reading goes on behind it, so
// "a", the euro sign and "b" give two keys. The same holds for malformed UTF-8.
TEST(KeyMap, TypedTextBecomesCodePage437) {
  // Tab and Enter are dropped here because MapKeyDown already delivers them as Char(9) and
  // Char(13); taking them from text as well would enter them twice. The overlong form C0 AF would
  // otherwise decode to a slash, and ED A0 80 to half of a surrogate pair.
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

namespace quennick {
namespace {

// Each modified key as the window's SDL key event and as the bytes a terminal sends for it:
// both front ends must give the same key value. An empty `bytes` is a key no terminal sends.
struct FrontEndCase {
  const char* name;
  SDL_Scancode scancode;
  Uint16 mod;
  std::string bytes;
  Key key;
};

// These are compile-time constants because Ct | Al is an int. The compiler accepts it in the
// braces of a Uint16 field only when it can see that the value fits.
constexpr Uint16 Sh = KMOD_LSHIFT, Ct = KMOD_LCTRL, Al = KMOD_LALT;

// The terminal column fixes how escape sequences are read, the SDL column how window events are,
// and the shared key keeps the two from drifting apart. A key added to one front end belongs in
// this table with its form in the other.
TEST(KeyMap, BothFrontEndsGiveTheSameValueForEveryModifiedKey) {
  using namespace scan;
  // In the longer sequences the number after the semicolon is 1 plus 1 for Shift, 2 for Alt and 4
  // for Ctrl, so 7 is Ctrl+Alt, which counts as Alt here. Some literals are split after \x1b
  // because a following "a", "1" or "0" would be read as another hex digit. Ctrl+2 is built with
  // an explicit length, since a plain "\0" would become an empty string and mean that no terminal
  // sends the key.
  const FrontEndCase cases[] = {
      {"Shift+F1", SDL_SCANCODE_F1, Sh, "\x1b[1;2P", Extended(ShiftF1)},
      {"Shift+F5", SDL_SCANCODE_F5, Sh, "\x1b[15;2~", Extended(ShiftF1 + 4)},
      {"Ctrl+F5", SDL_SCANCODE_F5, Ct, "\x1b[15;5~", Extended(CtrlF1 + 4)},
      {"Alt+F5", SDL_SCANCODE_F5, Al, "\x1b[15;3~", Extended(AltF1 + 4)},
      {"Ctrl+Alt+F10 counts as Alt", SDL_SCANCODE_F10, Ct | Al, "\x1b[21;7~", Extended(AltF1 + 9)},
      {"Shift+F11", SDL_SCANCODE_F11, Sh, "\x1b[23;2~", Extended(ShiftF11)},
      {"Ctrl+F12", SDL_SCANCODE_F12, Ct, "\x1b[24;5~", Extended(CtrlF12)},
      {"Alt+F12", SDL_SCANCODE_F12, Al, "\x1b[24;3~", Extended(AltF12)},
      {"Shift+Home is Home", SDL_SCANCODE_HOME, Sh, "\x1b[1;2H", Extended(Home)},
      {"Ctrl+Home", SDL_SCANCODE_HOME, Ct, "\x1b[1;5H", Extended(CtrlHome)},
      {"Ctrl+End", SDL_SCANCODE_END, Ct, "\x1b[1;5F", Extended(CtrlEnd)},
      {"Ctrl+Left", SDL_SCANCODE_LEFT, Ct, "\x1b[1;5D", Extended(CtrlLeft)},
      {"Ctrl+Right", SDL_SCANCODE_RIGHT, Ct, "\x1b[1;5C", Extended(CtrlRight)},
      {"Ctrl+Up", SDL_SCANCODE_UP, Ct, "\x1b[1;5A", Extended(CtrlUp)},
      {"Ctrl+Down", SDL_SCANCODE_DOWN, Ct, "\x1b[1;5B", Extended(CtrlDown)},
      {"Ctrl+PgUp", SDL_SCANCODE_PAGEUP, Ct, "\x1b[5;5~", Extended(CtrlPgUp)},
      {"Ctrl+PgDn", SDL_SCANCODE_PAGEDOWN, Ct, "\x1b[6;5~", Extended(CtrlPgDn)},
      {"Ctrl+Ins", SDL_SCANCODE_INSERT, Ct, "\x1b[2;5~", Extended(CtrlIns)},
      {"Ctrl+Del", SDL_SCANCODE_DELETE, Ct, "\x1b[3;5~", Extended(CtrlDel)},
      {"Alt+Home", SDL_SCANCODE_HOME, Al, "\x1b[1;3H", Extended(AltHome)},
      {"Alt+Up", SDL_SCANCODE_UP, Al, "\x1b[1;3A", Extended(AltUp)},
      {"Alt+PgDn", SDL_SCANCODE_PAGEDOWN, Al, "\x1b[6;3~", Extended(AltPgDn)},
      {"Alt+Del", SDL_SCANCODE_DELETE, Al, "\x1b[3;3~", Extended(AltDel)},
      {"Shift+Tab", SDL_SCANCODE_TAB, Sh, "\x1b[Z", Extended(ShiftTab)},
      {"Ctrl+Tab", SDL_SCANCODE_TAB, Ct, "\x1b[9;5u", Extended(CtrlTab)},
      {"Alt+Tab", SDL_SCANCODE_TAB, Al, "\x1b\t", Extended(AltTab)},
      {"Ctrl+Enter", SDL_SCANCODE_RETURN, Ct, "\x1b[13;5u", Char(10)},
      {"Ctrl+Backspace", SDL_SCANCODE_BACKSPACE, Ct, "\x1b[127;5u", Char(127)},
      {"Alt+Backspace", SDL_SCANCODE_BACKSPACE, Al, "\x1b\x7f", Extended(Backspace)},
      {"Ctrl+Escape", SDL_SCANCODE_ESCAPE, Ct, "\x1b[27;5u", Char(27)},
      {"Alt+Escape", SDL_SCANCODE_ESCAPE, Al, "\x1b\x1b", Extended(Escape)},
      {"Ctrl+A", SDL_SCANCODE_A, Ct, "\x01", Char(1)},
      {"Ctrl+C", SDL_SCANCODE_C, Ct, "\x03", Char(3)},
      {"Ctrl+Z", SDL_SCANCODE_Z, Ct, "\x1a", Char(26)},
      {"Ctrl+Shift+U is Ctrl+U", SDL_SCANCODE_U, Ct | Sh, "\x1b[85;5u", Char(21)},
      {"Ctrl+[ is Escape", SDL_SCANCODE_LEFTBRACKET, Ct, "\x1b", Char(27)},
      {"Ctrl+\\", SDL_SCANCODE_BACKSLASH, Ct, "\x1c", Char(28)},
      {"Ctrl+]", SDL_SCANCODE_RIGHTBRACKET, Ct, "\x1d", Char(29)},
      {"Ctrl+6", SDL_SCANCODE_6, Ct, "\x1e", Char(30)},
      {"Ctrl+-", SDL_SCANCODE_MINUS, Ct, "\x1f", Char(31)},
      {"Ctrl+2", SDL_SCANCODE_2, Ct, std::string(1, '\0'), Extended(CtrlAt)},
      {"Ctrl+Space", SDL_SCANCODE_SPACE, Ct, "\x1b[32;5u", Char(' ')},
      {"Alt+A", SDL_SCANCODE_A, Al,
       "\x1b"
       "a",
       Extended(A)},
      {"Alt+Q", SDL_SCANCODE_Q, Al, "\x1bq", Extended(Q)},
      {"Alt+Shift+M is Alt+M", SDL_SCANCODE_M, Al | Sh, "\x1bM", Extended(M)},
      {"Alt+1", SDL_SCANCODE_1, Al,
       "\x1b"
       "1",
       Extended(Alt1)},
      {"Alt+0", SDL_SCANCODE_0, Al,
       "\x1b"
       "0",
       Extended(Alt1 + 9)},
      {"Alt+-", SDL_SCANCODE_MINUS, Al, "\x1b-", Extended(AltMinus)},
      {"Alt+=", SDL_SCANCODE_EQUALS, Al, "\x1b=", Extended(AltEqual)},
      {"Alt+[", SDL_SCANCODE_LEFTBRACKET, Al, "\x1b[", Extended(LeftBracket)},
      {"Alt+]", SDL_SCANCODE_RIGHTBRACKET, Al, "\x1b]", Extended(RightBracket)},
      {"Alt+;", SDL_SCANCODE_SEMICOLON, Al, "\x1b;", Extended(Semicolon)},
      {"Alt+'", SDL_SCANCODE_APOSTROPHE, Al, "\x1b'", Extended(Apostrophe)},
      {"Alt+`", SDL_SCANCODE_GRAVE, Al, "\x1b`", Extended(Grave)},
      {"Alt+\\", SDL_SCANCODE_BACKSLASH, Al, "\x1b\\", Extended(Backslash)},
      {"Alt+,", SDL_SCANCODE_COMMA, Al, "\x1b,", Extended(Comma)},
      {"Alt+.", SDL_SCANCODE_PERIOD, Al, "\x1b.", Extended(Period)},
      {"Alt+/", SDL_SCANCODE_SLASH, Al, "\x1b/", Extended(Slash)},
      {"Ctrl+Pause is Ctrl+Break", SDL_SCANCODE_PAUSE, Ct, "", CtrlBreak},
  };
  for (const FrontEndCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts from zeroes, so that fields the test does not set have the same value in each case.
    SDL_Keysym keysym{};
    keysym.scancode = c.scancode;
    keysym.sym = SDL_SCANCODE_TO_KEYCODE(c.scancode);
    // The macro above only adds a flag bit to the scancode, which is how SDL names keys without a
    // character. A letter's keycode is the character itself, so it is worked out from its distance
    // to A: scancode C is 2 further and becomes 'c'.
    if (c.scancode >= SDL_SCANCODE_A && c.scancode <= SDL_SCANCODE_Z)
      keysym.sym = SDLK_a + (c.scancode - SDL_SCANCODE_A);  // a US layout's letters
    keysym.mod = c.mod;
    KeyDownEffect window = MapKeyDown(HostKeyOf(keysym), ModifiersOf(keysym.mod));
    // Compares the whole effect, so the right key under a kind other than Deliver fails as well.
    EXPECT_EQ(window, Delivers(c.key)) << "window: got " << Describe(window);
    if (c.bytes.empty()) continue;
    // A new parser for each case, so that a half-read sequence cannot run into the next one.
    EscapeParser parser;
    std::vector<Key> keys = ParseInput(parser, c.bytes, 0);
    // A lone escape, or Alt+[ sent as \x1b[, may be the start of a longer sequence, so the parser
    // can hold it back. Calling again with no bytes at the time EscapeDelayMs tells it that
    // nothing more followed.
    std::vector<Key> later = ParseInput(parser, {}, EscapeDelayMs);
    keys.insert(keys.end(), later.begin(), later.end());
    // Both calls together must give exactly one key. A sequence that fell apart into Escape and
    // loose characters would show here as extra keys.
    EXPECT_EQ(keys, std::vector<Key>{c.key}) << "terminal";
  }
}

}  // namespace
}  // namespace quennick
