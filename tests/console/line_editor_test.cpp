/*
 * Tests line input from the single editing step up to whole reads on the screen. EditLine applies
 * one key to a LineEntry and reports the outcome, the bell and what must be written again;
 * TakeField then cuts one field out of a finished entry. ReadLinePlain and ReadFieldWithQuery join
 * these with prompt, echo and cursor. Most reads find their keys already queued by Type and Press,
 * ending with Enter. The tests that look at the screen during a wait, or need a key after one,
 * press it from a second thread.
 */
#include "console/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "support/console_fixture.h"

namespace quennick {
namespace {

using testing::Press;
using testing::RowText;
using testing::TextAt;
using testing::Type;

// An entry before and after some keys. The point is an index from 0 and may equal the length,
// which means just behind the last character.
struct EditCase {
  const char* name;
  std::string text;
  std::size_t point;
  bool insert;
  std::vector<Key> keys;
  std::string want_text;
  std::size_t want_point;
  bool want_insert;
  bool want_bell;
};

const Key Left = Extended(scan::Left), Right = Extended(scan::Right);

// Words are runs parted by blanks and commas: in "ab, cd ef" they start at 0, 4 and 7, so
// Ctrl+Left goes from 8 to 7 and from 4 to 0. Tab fills with spaces up to the next multiple of 8,
// five of them from point 3; in overwrite mode from point 1 it replaces seven characters and keeps
// "ij". Moving the point ends insert mode, while Backspace keeps it.
TEST(LineEditorStep, KeyTable) {
  // An entry holds at most 255 characters. At that length overwriting still works, but whatever
  // would add a character rings the bell and leaves text and point alone.
  const std::string full(255, 'x');
  // clang-format off
  const EditCase cases[] = {
      {"overwrite replaces at the point", "abc", 1, false, {Char('Z')}, "aZc", 2, false, false},
      {"overwrite at the end appends", "abc", 3, false, {Char('d')}, "abcd", 4, false, false},
      {"insert goes in before the point", "abc", 1, true, {Char('Z')}, "aZbc", 2, true, false},
      {"an unlisted control character is typed", "", 0, false, {Char(1)}, "\x01", 1, false, false},
      {"Ctrl+T does nothing", "ab", 1, false, {Char(20)}, "ab", 1, false, false},
      {"backspace deletes left of the point", "abc", 2, false, {Char(8)}, "ac", 1, false, false},
      {"backspace at the start deletes the first", "abc", 0, false, {Char(8)}, "bc", 0, false, false},
      {"backspace keeps insert mode", "abc", 2, true, {Char(8)}, "ac", 1, true, false},
      {"del deletes at the point", "abc", 1, false, {Extended(scan::Del)}, "ac", 1, false, false},
      {"del at the end does nothing", "abc", 3, false, {Extended(scan::Del)}, "abc", 3, false, false},
      {"left moves and ends insert mode", "abc", 2, true, {Left}, "abc", 1, false, false},
      {"left at the start does nothing", "abc", 0, false, {Char(29)}, "abc", 0, false, false},
      {"right moves", "abc", 1, false, {Char(28)}, "abc", 2, false, false},
      {"right at the end enters a space", "abc", 3, false, {Right}, "abc ", 4, false, false},
      {"home and end", "abcdef", 3, false, {Char(11), Char('X'), Char(14), Char('Y')}, "Xbcdef" "Y", 7, false, false},
      {"ctrl+left to the previous word", "ab, cd ef", 8, false, {Extended(scan::CtrlLeft)}, "ab, cd ef", 7, false, false},
      {"ctrl+left over separators", "ab, cd ef", 4, false, {Char(2)}, "ab, cd ef", 0, false, false},
      {"ctrl+right to the next word", "ab, cd ef", 0, false, {Extended(scan::CtrlRight)}, "ab, cd ef", 4, false, false},
      {"ctrl+right with no next word goes to the end", "ab, cd", 4, false, {Char(6)}, "ab, cd", 6, false, false},
      {"ctrl+end deletes to the end", "abcdef", 2, false, {Extended(scan::CtrlEnd)}, "ab", 2, false, false},
      {"escape deletes the whole entry", "abcdef", 2, true, {Char(27)}, "", 0, false, false},
      {"ctrl+u deletes the whole entry", "abc", 3, false, {Char(21)}, "", 0, false, false},
      {"ins switches the mode", "ab", 0, false, {Extended(scan::Ins), Char('Z')}, "Zab", 1, true, false},
      {"ctrl+r switches back", "ab", 0, true, {Char(18)}, "ab", 0, false, false},
      {"tab reaches the next multiple of 8", "abc", 3, false, {Char(9)}, "abc     ", 8, false, false},
      {"tab at a multiple of 8 enters 8", "", 0, false, {Char(9)}, "        ", 8, false, false},
      {"tab overwrites in overwrite mode", "abcdefghij", 1, false, {Char(9)}, "a       ij", 8, false, false},
      {"ctrl+enter does nothing but ends insert", "ab", 1, true, {Char(10)}, "ab", 1, false, false},
      {"up is refused", "ab", 1, false, {Extended(scan::Up)}, "ab", 1, false, true},
      {"ctrl+6 is refused", "ab", 1, false, {Char(30)}, "ab", 1, false, true},
      {"down and ctrl+- are refused", "ab", 1, false, {Extended(scan::Down)}, "ab", 1, false, true},
      {"ctrl+g and ctrl+l are refused", "ab", 1, false, {Char(7), Char(12)}, "ab", 1, false, true},
      {"ctrl+home and ctrl+pgdn are refused", "", 0, false, {Extended(scan::CtrlHome), Extended(scan::CtrlPgDn)}, "", 0, false, true},
      {"alt+letter is refused", "", 0, false, {Extended(LetterScanCode('q'))}, "", 0, false, true},
      {"shift+f11 and alt+f12 are refused", "", 0, false, {Extended(scan::ShiftF11), Extended(scan::AltF12)}, "", 0, false, true},
      {"function keys do nothing", "ab", 1, false, {FunctionKey(1), FunctionKey(5), FunctionKey(11), Extended(scan::ShiftF1 + 4), Extended(scan::CtrlF1), Extended(scan::AltF1 + 9)}, "ab", 1, false, false},
      {"pgup, pgdn, ctrl+pgup, shift+tab, alt+digit do nothing", "ab", 1, true, {Extended(scan::PgUp), Extended(scan::PgDn), Extended(scan::CtrlPgUp), Extended(scan::ShiftTab), Extended(scan::Alt1)}, "ab", 1, true, false},
      {"a 256th character is refused", full, 255, false, {Char('y')}, full, 255, false, true},
      {"a 256th character in insert mode is refused", full, 3, true, {Char('y')}, full, 3, true, true},
      {"overwriting a full entry is fine", full, 0, false, {Char('y')}, "y" + full.substr(1), 1, false, false},
      {"right at the end of a full entry is refused", full, 255, false, {Right}, full, 255, false, true},
  };
  // clang-format on
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    LineEntry entry{c.text, c.point, c.insert, c.text.size()};
    bool bell = false;
    // The keys act in turn on the same entry. The bell is gathered over all of them, so one ring
    // among several keys sets it.
    for (Key key : c.keys) bell |= EditLine(entry, key).bell;
    EXPECT_EQ(entry.text, c.want_text);
    EXPECT_EQ(entry.point, c.want_point);
    EXPECT_EQ(entry.insert, c.want_insert);
    EXPECT_EQ(bell, c.want_bell);
  }
}

// Enter also ends insert mode. A break reports its outcome and leaves the text as it was.
TEST(LineEditorStep, EnterEndsTheReadAndCtrlCBreaks) {
  LineEntry entry{"ab", 1, true, 2};
  EXPECT_EQ(EditLine(entry, Char(13)).outcome, EditOutcome::Done);
  EXPECT_FALSE(entry.insert);
  EXPECT_EQ(EditLine(entry, Char(3)).outcome, EditOutcome::Break);
  EXPECT_EQ(EditLine(entry, CtrlBreak).outcome, EditOutcome::Break);
  EXPECT_EQ(entry.text, "ab");
}

// Deleting at point 2 shifts everything from there on, so the cells from 2 must be written again.
// old_length is the length before the key, 6, which tells the writer that the sixth cell now has
// to be blanked. Moving the point changes no text, and npos stands for that.
TEST(LineEditorStep, ReportsWhatMustBeWrittenAgain) {
  LineEntry entry{"abcdef", 2, false, 6};
  EditResult r = EditLine(entry, Extended(scan::Del));
  EXPECT_EQ(r.rewrite_from, 2u);
  EXPECT_EQ(r.old_length, 6u);
  EXPECT_EQ(EditLine(entry, Left).rewrite_from, std::string::npos);
}

// One entry with the field it yields; redo means that the entry does not consist of exactly one
// field and has to be asked for again.
struct FieldCase {
  const char* entry;
  const char* value;
  bool redo;
};

// Blanks around a field are dropped, but those inside quotes stay, and a tab does not count as a
// blank. A quote opens a quoted field only as the first character that is not blank, so ab"c keeps
// its quote. A comma outside quotes asks for a redo even with nothing after it, and so does text
// behind a closing quote. A missing closing quote is accepted.
TEST(TakeField, FieldRules) {
  const FieldCase cases[] = {
      {"  12 34  ", "12 34", false},
      {"a,b", "a", true},
      {"\"  a,b  \"", "  a,b  ", false},
      {"ab\"c", "ab\"c", false},
      {"\"ab\" x", "ab", true},
      {"\"ab\"   ", "ab", false},
      {"\"open to the end", "open to the end", false},
      {"", "", false},
      {"     ", "", false},
      {"ab,", "ab", true},
      {"tab\t", "tab\t", false},
  };
  for (const FieldCase& c : cases) {
    Field field = TakeField(c.entry);
    EXPECT_EQ(field.value, c.value) << "entry [" << c.entry << "]";
    EXPECT_EQ(field.redo, c.redo) << "entry [" << c.entry << "]";
  }
}

using LineReads = testing::ConsoleTest;

// The prompt takes columns 10 to 15 and the entry starts in 16 with its blank, so column 17 holds
// the "a" and must have the current colour. No field rules apply: blanks, comma and quotes all
// come back.
TEST_F(LineReads, PlainReadKeepsTheLineWholeAndShowsItAfterThePrompt) {
  PlaceCursor(5, 10);
  SetColour(10);
  Type(" a,\"b\" ");
  Press(Char(13));
  EXPECT_EQ(ReadLinePlain("Enter:"), " a,\"b\" ");
  EXPECT_EQ(TextAt(5, 10, 13), "Enter: a,\"b\" ");
  EXPECT_EQ(testing::ColourAt(5, 17), 10);
  EXPECT_EQ(CursorAt().row, 6);
  EXPECT_EQ(CursorAt().column, 1);
}

// The screen keeps the entry as typed, blanks included, while the returned field is trimmed. The
// query adds a question mark and a blank to the prompt.
TEST_F(LineReads, QueryReadWritesTheQuestionMarkAndTakesOneField) {
  PlaceCursor(3, 1);
  Type("  12 34  ");
  Press(Char(13));
  EXPECT_EQ(ReadFieldWithQuery("Number"), "12 34");
  EXPECT_EQ(TextAt(3, 1, 17), "Number?   12 34  ");
}

TEST_F(LineReads, RightAtTheEndAddsASpaceThatOnlyThePlainReadKeeps) {
  Type("ab");
  Press(Right);
  Press(Char(13));
  EXPECT_EQ(ReadLinePlain(""), "ab ");
  Type("ab");
  Press(Right);
  Press(Char(13));
  EXPECT_EQ(ReadFieldWithQuery("x"), "ab");
}

// The comma makes TakeField ask for a redo. The message goes to row 11, leaving row 10 below the
// entry as it was, and the question is put again on row 12. The first entry stays on the screen.
TEST_F(LineReads, ARefusedEntryIsAskedForAgainBelow) {
  PlaceCursor(10, 1);
  WriteText("untouched row below the entry");
  PlaceCursor(9, 1);
  Type("a,b");
  Press(Char(13));
  Type("ok");
  Press(Char(13));
  EXPECT_EQ(ReadFieldWithQuery("Value"), "ok");
  EXPECT_EQ(TextAt(9, 1, 10), "Value? a,b");
  EXPECT_EQ(TextAt(10, 1, 9), "untouched");
  EXPECT_EQ(TextAt(11, 1, 15), "Redo from start");
  EXPECT_EQ(TextAt(12, 1, 9), "Value? ok");
}

// The plain read writes only to cells that the entry has covered at some time. In the second half
// Escape empties the entry, so the two cells it had reached turn blank, and "CDEFG" behind them
// stays.
TEST_F(LineReads, CellsBeyondTheGreatestLengthAreNeverTouched) {
  PlaceCursor(4, 20);
  WriteText("ABCDEFG");
  PlaceCursor(4, 20);
  Type("12");
  Press(Char(13));
  EXPECT_EQ(ReadLinePlain(""), "12");
  EXPECT_EQ(TextAt(4, 20, 7), "12CDEFG");

  PlaceCursor(4, 20);
  WriteText("ABCDEFG");
  PlaceCursor(4, 20);
  Type("12");
  Press(Char(27));
  Press(Char(13));
  EXPECT_EQ(ReadLinePlain(""), "");
  EXPECT_EQ(TextAt(4, 20, 7), "  CDEFG");
}

// Whether every pixel of the cells from `column` to the end of `row` is colour 0.
bool RowDarkFrom(int row, int column) {
  // Turns rows and columns counted from 1 into pixels counted from 0: row 7 is y 48 to 55, and
  // column 51 starts at x 400.
  for (int y = (row - 1) * 8; y < row * 8; ++y) {
    for (int x = (column - 1) * 8; x < 640; ++x) {
      if (testing::PixelAt(x, y) != 0) return false;
    }
  }
  return true;
}

// A new value is typed over an old one shown in the same place. Unlike the plain read, the query
// read clears the rest of the row once it has taken a field, or the old digits would seem to
// belong to the new value. An empty entry takes nothing over, so the value shown stays.
TEST_F(LineReads, ATakenFieldClearsTheRestOfTheValueShownBeyondIt) {
  struct Case {
    const char* name;
    const char* keys;
    const char* want_field;
    const char* want_row;  // the row from the entry's first cell, up to the end of the value
  };
  const Case cases[] = {
      {"a shorter field", "777", "777", "777    "},
      {"a quoted field", "\"77\"", "77", "\"77\"   "},
      {"a field shortened by backspace", "7778\b", "777", "777    "},
      {"an empty entry keeps the value shown", "", "", "5551234"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearScreen();
    SetColour(14);
    PlaceCursor(7, 48);
    WriteText("5551234");
    SetColour(1);
    // The prompt has 34 characters and "? " adds two, so from column 12 the entry starts in column
    // 48, right on top of the old value.
    PlaceCursor(7, 12);
    Type(c.keys);
    Press(Char(13));
    EXPECT_EQ(ReadFieldWithQuery("Enter Your Bank's Telephone Number"), c.want_field);
    EXPECT_EQ(TextAt(7, 48, 7), c.want_row);
    // Counts the cells up to the last one that is not blank: "777    " gives 3, so the row must be
    // dark from column 51. For the quoted field the count is 4, as its quotes stay on the screen.
    int shown = static_cast<int>(std::string(c.want_row).find_last_not_of(' ')) + 1;
    EXPECT_TRUE(RowDarkFrom(7, 48 + shown));
    EXPECT_EQ(CursorAt().row, 8);
    EXPECT_EQ(CursorAt().column, 1);
  }
}

// The clearing starts behind the entry's end, not on the row where it began. Thirteen of the 18
// characters fit on row 14, the last five cover the start of the old value on row 15, and its
// other eleven must go.
TEST_F(LineReads, ATakenFieldThatWrapsClearsTheRestOfItsLastRow) {
  // A value too long for its place stands on the next row; the entry runs onto it.
  PlaceCursor(15, 1);
  WriteText("AT&F&C1&D2L3M2X4");
  PlaceCursor(14, 66);
  Type("ATL3M2ATL3M2ATL3M2");  // after "? ", columns 68 to 80, then 1 to 5 of row 15
  Press(Char(13));
  EXPECT_EQ(ReadFieldWithQuery(""), "ATL3M2ATL3M2ATL3M2");
  EXPECT_EQ(TextAt(15, 1, 16), "TL3M2           ");
  EXPECT_TRUE(RowDarkFrom(15, 6));
}

// One star stands for each character, and the blank behind the sixth shows that Enter adds none.
// Only the display is masked; the entry itself holds the real text.
TEST_F(LineReads, AMaskedEntryShowsStarsAndReturnsTheCharacters) {
  PlaceCursor(2, 1);
  Type("s3cret");
  Press(Char(13));
  EXPECT_EQ(ReadLinePlain("P:", true), "s3cret");
  EXPECT_EQ(TextAt(2, 1, 9),
            "P:******"
            " ");
}

// The last of the 256 characters is refused with one ring, and Enter still ends the read with the
// 255 before it.
TEST_F(LineReads, A256thCharacterRingsTheBell) {
  Type(std::string(256, 'k'));
  Press(Char(13));
  EXPECT_EQ(ReadLinePlain("").size(), 255u);
  EXPECT_EQ(display.bells, 1);
}

// Enter ends the line from the row of the point, not from the end of the entry. With the point on
// row 6 the cursor goes to row 7, column 1, and the nine characters there are still shown.
TEST_F(LineReads, EnterOnTheFirstOfTwoRowsLeavesTheCursorOnTheSecond) {
  PlaceCursor(6, 70);
  Type(std::string(20, 'w'));  // columns 70 to 80 and 1 to 9 of the next row
  Press(Char(11));             // home: the point on the first row
  Press(Char(13));
  EXPECT_EQ(ReadLinePlain(""), std::string(20, 'w'));
  EXPECT_EQ(TextAt(7, 1, 9), std::string(9, 'w'));
  EXPECT_EQ(CursorAt().row, 7);
  EXPECT_EQ(CursorAt().column, 1);
}

// Six characters fit in columns 75 to 80 of row 24. The editor has to follow its own entry as the
// screen moves, or the other four would land in the wrong row.
TEST_F(LineReads, AnEntryThatRunsPastRow24ScrollsTheScreen) {
  PlaceCursor(1, 1);
  WriteText("first");
  PlaceCursor(24, 75);
  Type("0123456789");
  Press(Char(13));
  EXPECT_EQ(ReadLinePlain(""), "0123456789");
  // The entry's second row scrolled it up once, and ending the line on row 24 once more.
  EXPECT_EQ(TextAt(22, 75, 6), "012345");
  EXPECT_EQ(TextAt(23, 1, 4), "6789");
  EXPECT_NE(TextAt(1, 1, 5), "first");
  EXPECT_EQ(CursorAt().row, 24);
  EXPECT_EQ(CursorAt().column, 1);
}

// The read blocks this thread, so a second one looks at the screen while the editor waits. The
// mark is combined with the cell's pixels, so applying it again restores the cell. It has to be
// gone before a key acts, or it would be left behind when the point moves.
TEST_F(LineReads, TheMarkIsDrawnByExclusiveOrAndRemovedBeforeTheKeyActs) {
  PlaceCursor(8, 8);
  SetColour(7);
  std::thread typist([] {
    ASSERT_TRUE(WaitUntilProgramWaits(std::chrono::seconds(5)));
    // While the editor waits, its overwrite mark is a full block in colour 7.
    EXPECT_EQ(testing::PixelAt(7 * 8, 7 * 8), 7);
    EXPECT_EQ(testing::PixelAt(7 * 8 + 7, 7 * 8 + 7), 7);
    EXPECT_EQ(TextAt(8, 8, 1), "\x7f");
    Press(Extended(scan::Ins));
    // Waiting again makes sure that the Ins key has been handled and the new mark drawn before the
    // pixels are read.
    ASSERT_TRUE(WaitUntilProgramWaits(std::chrono::seconds(5)));
    // Insert mode: a lower half block, so the upper half of the cell is dark again.
    EXPECT_EQ(testing::PixelAt(7 * 8, 7 * 8), 0);
    EXPECT_EQ(testing::PixelAt(7 * 8, 7 * 8 + 7), 7);
    Press(Char(13));
  });
  EXPECT_EQ(ReadLinePlain(""), "");
  // The thread must end before the final checks. By then Enter has removed the mark, and the cell
  // reads as a blank with dark pixels.
  typist.join();
  EXPECT_EQ(TextAt(8, 8, 1), " ");
  EXPECT_EQ(testing::PixelAt(7 * 8, 7 * 8 + 7), 0);
}

// A break writes its message right behind the three typed characters, then asks for a key on the
// next row. Keys typed ahead are thrown away first, so that "z" cannot answer the question before
// it is read.
TEST_F(LineReads, CtrlCEndsTheProgramAfterItsMessage) {
  PlaceCursor(3, 1);
  Type("abc");
  Press(Char(3));
  Press(Char('z'));  // typed ahead: discarded, then the wait needs a key of its own
  // The key must come from a second thread once the program waits; pressed earlier it would be
  // discarded along with "z".
  std::thread presser([] {
    ASSERT_TRUE(WaitUntilProgramWaits(std::chrono::seconds(5)));
    Press(Char(' '));
  });
  // The end of the program arrives as an exception, which lets the test go on and look at the
  // screen.
  EXPECT_THROW(ReadLinePlain(""), ProgramEnd);
  presser.join();
  EXPECT_EQ(TextAt(3, 4, 7), "*Break*");
  EXPECT_EQ(TextAt(4, 1, 31), "Hit any key to return to system");
  // The queue must be empty: "z" was discarded and the blank was used up by the wait.
  EXPECT_FALSE(TakeKey().has_value());
}

}  // namespace
}  // namespace quennick
