/*
 * Feeds bytes to ParseInput as a terminal would send them and compares the keys that come out. The
 * parser keeps unfinished bytes in pending between calls, and a call with no bytes at a later time
 * lets it give up waiting and turn them into keys. Times are plain numbers passed in, so the tests
 * never sleep and can hit the delay to the millisecond. Some tests also fill terminal_keys, whose
 * definitions are tried before the general decoding.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "console/terminal/escape_parser.h"

namespace quennick {
namespace {

// Writes keys as text so that a failed comparison can be read: Char('a') gives "97 " and
// Extended(88) gives "0+88 ". The scan code of a key with a character is left out and so not
// compared. An empty list gives an empty string.
std::string Show(const std::vector<Key>& keys) {
  std::string text;
  for (Key key : keys) {
    text += key.character ? std::to_string(key.character) : "0+" + std::to_string(key.scan);
    text += ' ';
  }
  return text;
}

// The screen terminfo entry as tmux gives it, for the cases where terminfo decides.
std::vector<KeySequence> ScreenKeys() {
  // F5 is listed only without modifiers, so "\x1b[15;2~" finds no definition here and has to be
  // decoded by the general rules.
  return {{"\x1bOA", HostKey::Up},
          {"\x1bOD", HostKey::Left},
          {"\x1b[1~", HostKey::Home},
          {"\x1b[4~", HostKey::End},
          {"\x1bOP", HostKey::F1},
          {"\x1b[15~", HostKey::F5},
          {"\x1b[Z", HostKey::Tab, {.shift = true}}};
}

struct ParseCase {
  const char* name;
  std::string bytes;  // all arriving at once
  std::vector<Key> keys;
};

// The number after the semicolon is 1 plus 1 for Shift, 2 for Alt, 4 for Ctrl and 8 for Meta. So 6
// is Ctrl+Shift and 7 is Ctrl+Alt. A key has one value for each modifier, not for combinations:
// Alt wins over Ctrl and Ctrl over Shift, which for F5 gives 108, 98 and 88.
TEST(EscapeParser, TurnsBytesIntoKeyValues) {
  // A hex escape takes in all hex digits that follow it, so "\x1b" and a letter such as 'a' or a
  // digit must be two literals. NUL needs the counted string constructor, as a literal would end
  // there.
  const ParseCase cases[] = {
      {"printable characters", "aZ1 ", {Char('a'), Char('Z'), Char('1'), Char(' ')}},
      {"Enter", "\r", {Char(13)}},
      {"Ctrl+J is not Enter", "\n", {Char(10)}},
      {"Tab", "\t", {Char(9)}},
      {"DEL is Backspace", "\x7f", {Char(8)}},
      {"BS is Backspace", "\b", {Char(8)}},
      {"Ctrl+C", "\x03", {Char(3)}},
      {"Ctrl+2 sends NUL", std::string(1, '\0'), {Extended(scan::CtrlAt)}},
      {"Shift+Tab", "\x1b[Z", {Extended(scan::ShiftTab)}},
      {"F1 in SS3 form", "\x1bOP", {FunctionKey(1)}},
      {"F4 in SS3 form", "\x1bOS", {FunctionKey(4)}},
      {"F5", "\x1b[15~", {FunctionKey(5)}},
      {"F10", "\x1b[21~", {FunctionKey(10)}},
      {"F11", "\x1b[23~", {FunctionKey(11)}},
      {"F12", "\x1b[24~", {FunctionKey(12)}},
      {"Shift+F5 as tmux sends it", "\x1b[15;2~", {Extended(88)}},
      {"Ctrl+F5", "\x1b[15;5~", {Extended(98)}},
      {"Alt+F5", "\x1b[15;3~", {Extended(108)}},
      {"Ctrl+Shift+F5 counts as Ctrl", "\x1b[15;6~", {Extended(98)}},
      {"Ctrl+Alt+F5 counts as Alt", "\x1b[15;7~", {Extended(108)}},
      {"Meta is ignored", "\x1b[15;9~", {FunctionKey(5)}},
      {"Shift+F1 in CSI form", "\x1b[1;2P", {Extended(scan::ShiftF1)}},
      {"Ctrl+F2 in CSI form", "\x1b[1;5Q", {Extended(scan::CtrlF1 + 1)}},
      {"Alt+F4 in SS3 form", "\x1bO3S", {Extended(scan::AltF1 + 3)}},
      {"Shift+F10", "\x1b[21;2~", {Extended(scan::ShiftF1 + 9)}},
      {"Shift+F11", "\x1b[23;2~", {Extended(scan::ShiftF11)}},
      {"Ctrl+F12", "\x1b[24;5~", {Extended(scan::CtrlF12)}},
      {"Alt+F12", "\x1b[24;3~", {Extended(scan::AltF12)}},
      {"rxvt Shift+F5", "\x1b[28~", {Extended(scan::ShiftF1 + 4)}},
      {"rxvt Ctrl+F5", "\x1b[15^", {Extended(scan::CtrlF1 + 4)}},
      {"rxvt Shift+F12", "\x1b[24$", {Extended(scan::ShiftF12)}},
      {"Linux console F3", "\x1b[[C", {FunctionKey(3)}},
      {"Up in either cursor mode", "\x1b[A\x1bOA", {Extended(scan::Up), Extended(scan::Up)}},
      {"Down, Right, Left",
       "\x1b[B\x1b[C\x1b[D",
       {Extended(scan::Down), Extended(scan::Right), Extended(scan::Left)}},
      {"Home and End, xterm", "\x1b[H\x1b[F", {Extended(scan::Home), Extended(scan::End)}},
      {"Home and End, VT220", "\x1b[1~\x1b[4~", {Extended(scan::Home), Extended(scan::End)}},
      {"Home and End, rxvt", "\x1b[7~\x1b[8~", {Extended(scan::Home), Extended(scan::End)}},
      {"Ins, Del, PgUp, PgDn",
       "\x1b[2~\x1b[3~\x1b[5~\x1b[6~",
       {Extended(scan::Ins), Extended(scan::Del), Extended(scan::PgUp), Extended(scan::PgDn)}},
      {"Ctrl+Left", "\x1b[1;5D", {Extended(115)}},
      {"Ctrl+Right", "\x1b[1;5C", {Extended(scan::CtrlRight)}},
      {"Ctrl+Home", "\x1b[1;5H", {Extended(119)}},
      {"Ctrl+End", "\x1b[1;5F", {Extended(scan::CtrlEnd)}},
      {"Ctrl+PgUp and Ctrl+PgDn",
       "\x1b[5;5~\x1b[6;5~",
       {Extended(scan::CtrlPgUp), Extended(scan::CtrlPgDn)}},
      {"Ctrl+Up and Ctrl+Down",
       "\x1b[1;5A\x1b[1;5B",
       {Extended(scan::CtrlUp), Extended(scan::CtrlDown)}},
      {"Ctrl+Del", "\x1b[3;5~", {Extended(scan::CtrlDel)}},
      {"Alt+Left, Alt+Home",
       "\x1b[1;3D\x1b[1;3H",
       {Extended(scan::AltLeft), Extended(scan::AltHome)}},
      {"Shift+arrow is the arrow", "\x1b[1;2C", {Extended(scan::Right)}},
      {"rxvt Ctrl+Left", "\x1bOd", {Extended(scan::CtrlLeft)}},
      {"rxvt Shift+Up", "\x1b[a", {Extended(scan::Up)}},
      {"Alt+Up sent as Escape and the sequence", "\x1b\x1b[A", {Extended(scan::AltUp)}},
      {"Alt+letter",
       "\x1b"
       "a",
       {Extended(LetterScanCode('a'))}},
      {"Alt+capital letter", "\x1bQ", {Extended(LetterScanCode('q'))}},
      {"Alt+digit",
       "\x1b"
       "1\x1b"
       "0",
       {Extended(scan::Alt1), Extended(scan::Alt1 + 9)}},
      {"Alt+punctuation as the window gives it", "\x1b;", {Extended(scan::Semicolon)}},
      {"Alt+shifted punctuation gives no key", "\x1b!", {}},
      {"keypad Enter", "\x1bOM", {Char(13)}},
      {"keypad digit", "\x1bOq", {Char('1')}},
      {"CSI u with Ctrl", "\x1b[97;5u", {Char(1)}},
      {"CSI u with Alt", "\x1b[97;3u", {Extended(LetterScanCode('a'))}},
      {"modifyOtherKeys Shift+Tab", "\x1b[27;2;9~", {Extended(scan::ShiftTab)}},
      {"an unknown sequence gives nothing", "\x1b[99~x", {Char('x')}},
      {"a broken-off sequence is dropped and the rest read", "\x1b[1\x1b[A", {Extended(scan::Up)}},
      {"overlong parameters are dropped", "\x1b[" + std::string(40, '1') + "~z", {Char('z')}},
      {"UTF-8 characters of code page 437", "\xc3\xa9\xc2\xa3", {Char(130), Char(156)}},
      {"UTF-8 outside code page 437",
       "\xe2\x82\xac"
       "b",
       {Char('b')}},
      {"a stray continuation byte",
       "\x80"
       "c",
       {Char('c')}},
      {"a truncated UTF-8 character",
       "\xc3"
       "d",
       {Char('d')}},
      {"keys back to back", "a\x1b[15~\rb", {Char('a'), FunctionKey(5), Char(13), Char('b')}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EscapeParser parser;
    std::vector<Key> keys = ParseInput(parser, c.bytes, 1000);
    // The second call comes exactly when the delay is over. Bytes that the first call wrongly held
    // back come out here as extra keys, and pending must then be empty even where a sequence was
    // dropped.
    std::vector<Key> later = ParseInput(parser, {}, 1000 + EscapeDelayMs);
    keys.insert(keys.end(), later.begin(), later.end());
    EXPECT_EQ(Show(keys), Show(c.keys));
    EXPECT_TRUE(parser.pending.empty());
  }
}

TEST(EscapeParser, TerminfoDefinitionsComeFirst) {
  const ParseCase cases[] = {
      {"defined F1", "\x1bOP", {FunctionKey(1)}},
      {"defined Home", "\x1b[1~", {Extended(scan::Home)}},
      {"an undefined modified key still decodes", "\x1b[15;2~", {Extended(88)}},
  };
  for (const ParseCase& c : cases) {
    SCOPED_TRACE(c.name);
    EscapeParser parser;
    parser.terminal_keys = ScreenKeys();
    // There is no later call here: a defined sequence must give its key at once, without waiting
    // for the delay.
    EXPECT_EQ(Show(ParseInput(parser, c.bytes, 0)), Show(c.keys));
  }
  // A definition that is not an xterm form at all.
  EscapeParser parser;
  // The general form ESC [ [ and a letter, F3 in the table above, has no third bracket, so only
  // the definition can make F9 of these bytes.
  parser.terminal_keys = {{"\x1b[[[x", HostKey::F9}};
  EXPECT_EQ(Show(ParseInput(parser, "\x1b[[[x", 0)), Show({FunctionKey(9)}));
}

// Escape alone is told from the start of a sequence by the time that passes after it.
TEST(EscapeParser, TellsEscapeFromASequenceByTime) {
  // One parser serves all the steps. Each step starts with nothing pending, so its times need not
  // follow on from those of the step before.
  EscapeParser parser;
  EXPECT_TRUE(ParseInput(parser, "\x1b", 0).empty());
  EXPECT_EQ(ParserWaitMs(parser, 0), EscapeDelayMs);
  EXPECT_EQ(ParserWaitMs(parser, 10), EscapeDelayMs - 10);
  // The limit is exact: one millisecond before the delay is over nothing comes out, and at the
  // delay itself Escape does. After that a wait of -1 says that nothing is pending.
  EXPECT_TRUE(ParseInput(parser, {}, EscapeDelayMs - 1).empty());
  EXPECT_EQ(Show(ParseInput(parser, {}, EscapeDelayMs)), Show({Char(27)}));
  EXPECT_EQ(ParserWaitMs(parser, EscapeDelayMs), -1);

  // The rest of a sequence within the delay completes it, even in several pieces.
  EXPECT_TRUE(ParseInput(parser, "\x1b[1", 100).empty());
  EXPECT_TRUE(ParseInput(parser, "5;2", 105).empty());
  EXPECT_EQ(Show(ParseInput(parser, "~", 110)), Show({Extended(88)}));

  // Escape followed later by a letter is two keys, not Alt+letter.
  EXPECT_TRUE(ParseInput(parser, "\x1b", 200).empty());
  // The overdue Escape is settled before the new byte is read, so this one call gives both keys.
  EXPECT_EQ(Show(ParseInput(parser, "a", 200 + EscapeDelayMs)), Show({Char(27), Char('a')}));

  // Two Escapes in a row are Alt+Escape, as the terminal sends it; apart, they are two keys.
  EXPECT_EQ(Show(ParseInput(parser, "\x1b\x1b", 300)), Show({}));
  EXPECT_EQ(Show(ParseInput(parser, {}, 300 + EscapeDelayMs)), Show({Extended(scan::Escape)}));
  EXPECT_TRUE(ParseInput(parser, "\x1b", 350).empty());
  // The first Escape is due and comes out, while the second starts a wait of its own, which ends
  // at 350 + 2 * EscapeDelayMs.
  EXPECT_EQ(Show(ParseInput(parser, "\x1b", 350 + EscapeDelayMs)), Show({Char(27)}));
  EXPECT_EQ(Show(ParseInput(parser, {}, 350 + 2 * EscapeDelayMs)), Show({Char(27)}));

  // A sequence cut short by the delay: Alt+O for "ESC O", Alt+[ for "ESC [".
  EXPECT_TRUE(ParseInput(parser, "\x1bO", 400).empty());
  EXPECT_EQ(Show(ParseInput(parser, {}, 400 + EscapeDelayMs)),
            Show({Extended(LetterScanCode('o'))}));
  EXPECT_TRUE(ParseInput(parser, "\x1b[", 500).empty());
  EXPECT_EQ(Show(ParseInput(parser, {}, 500 + EscapeDelayMs)), Show({Extended(scan::LeftBracket)}));
  EXPECT_TRUE(parser.pending.empty());

  // The wait of what is left after a complete key starts when its bytes came.
  EXPECT_EQ(Show(ParseInput(parser, "\x1b[A\x1b", 600)), Show({Extended(scan::Up)}));
  EXPECT_EQ(ParserWaitMs(parser, 600), EscapeDelayMs);
}

struct Read {
  std::int64_t at_ms;
  std::string bytes;
};

struct ReadsCase {
  const char* name;
  std::vector<Read> reads;  // one ParseInput each, as the terminal's reads deliver them
  std::vector<Key> keys;
};

// A terminal writes one key's bytes at once: Escape and a key in one read are Alt plus that key,
// apart they are two keys, however soon the second comes. Only a sequence cut in transit joins.
TEST(EscapeParser, TellsEscapeFromAltByTheReads) {
  // Across reads, a waiting Escape joins only what can continue a sequence, here '[' or 'O'. So
  // "[15~" after 30 ms completes F5, while '5', 'q' or another Escape leaves it a key by itself.
  // From the delay on even "[A" comes too late and is read as two characters.
  const ReadsCase cases[] = {
      {"Escape, then F5", {{0, "\x1b"}, {20, "\x1b[15~"}}, {Char(27), FunctionKey(5)}},
      {"Alt+F5 as Escape and F5 in one read", {{0, "\x1b\x1b[15~"}}, {Extended(108)}},
      {"Escape, then a digit", {{0, "\x1b"}, {20, "5"}}, {Char(27), Char('5')}},
      {"Alt+digit in one read",
       {{0,
         "\x1b"
         "5"}},
       {Extended(scan::Alt1 + 4)}},
      {"Escape, then a letter", {{0, "\x1b"}, {1, "q"}}, {Char(27), Char('q')}},
      {"Escape, then Enter", {{0, "\x1b"}, {1, "\r"}}, {Char(27), Char(13)}},
      {"Escape, then Escape", {{0, "\x1b"}, {30, "\x1b"}}, {Char(27), Char(27)}},
      {"Escape, then a UTF-8 character", {{0, "\x1b"}, {5, "\xc3\xa9"}}, {Char(27), Char(130)}},
      {"a key, then Escape at the end of its read, then a digit",
       {{0, "a\x1b"}, {10, "7"}},
       {Char('a'), Char(27), Char('7')}},
      {"Alt+Escape, then a digit",
       {{0, "\x1b\x1b"}, {10, "1"}},
       {Extended(scan::Escape), Char('1')}},
      {"CSI split after Escape", {{0, "\x1b"}, {30, "[15~"}}, {FunctionKey(5)}},
      {"CSI split in its parameters", {{0, "\x1b[1"}, {30, "5;5~"}}, {Extended(98)}},
      {"SS3 split after Escape", {{0, "\x1b"}, {50, "OR"}}, {FunctionKey(3)}},
      {"SS3 split after its introducer", {{0, "\x1bO"}, {50, "S"}}, {FunctionKey(4)}},
      {"Alt+F5 split after the second Escape", {{0, "\x1b\x1b"}, {10, "[15~"}}, {Extended(108)}},
      {"a split sequence that comes too late",
       {{0, "\x1b"}, {EscapeDelayMs, "[A"}},
       {Char(27), Char('['), Char('A')}},
      {"UTF-8 split across reads", {{0, "\xc3"}, {10, "\xa9"}}, {Char(130)}},
  };
  for (const ReadsCase& c : cases) {
    SCOPED_TRACE(c.name);
    EscapeParser parser;
    std::vector<Key> keys;
    for (const Read& read : c.reads) {
      std::vector<Key> got = ParseInput(parser, read.bytes, read.at_ms);
      keys.insert(keys.end(), got.begin(), got.end());
    }
    // The delay counts from the last read. In "Escape, then Escape" the second one, read at 30,
    // comes out only through this call.
    std::vector<Key> later = ParseInput(parser, {}, c.reads.back().at_ms + EscapeDelayMs);
    keys.insert(keys.end(), later.begin(), later.end());
    EXPECT_EQ(Show(keys), Show(c.keys));
    EXPECT_TRUE(parser.pending.empty());
  }
}

TEST(EscapeParser, JoinsASplitTerminfoDefinition) {
  EscapeParser parser;
  parser.terminal_keys = {
      {"\x1b"
       "5z",
       HostKey::F9}};
  EXPECT_TRUE(ParseInput(parser, "\x1b", 0).empty());
  // Without the definition, Escape and a later '5' are two keys, as in the table above. Here ESC 5
  // begins a defined sequence, so the reads join.
  EXPECT_EQ(Show(ParseInput(parser, "5z", 5)), Show({FunctionKey(9)}));
  EXPECT_TRUE(ParseInput(parser, "\x1b", 10).empty());
  // No definition begins with ESC 4, so both keys come out at once, without waiting for the delay.
  EXPECT_EQ(Show(ParseInput(parser, "4", 15)), Show({Char(27), Char('4')}));
}

TEST(EscapeParser, WaitsForAPrefixOfATerminfoDefinition) {
  EscapeParser parser;
  parser.terminal_keys = {{"\x1b[[[x", HostKey::F9}};
  // These three bytes begin the definition but do not complete it, so they must stay pending. The
  // next read then supplies the third bracket and the 'x' that make it F9.
  EXPECT_TRUE(ParseInput(parser, "\x1b[[", 0).empty());
  EXPECT_EQ(Show(ParseInput(parser, "[x", 5)), Show({FunctionKey(9)}));
}

}  // namespace
}  // namespace quennick
