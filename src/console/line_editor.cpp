#include "console/line_editor.h"

#include <algorithm>

#include "console/console.h"
#include "console/cp437.h"
#include "console/keyboard.h"
#include "console/private/console_private.h"
#include "console/screen.h"
#include "console/screen_text.h"
#include "control/errors.h"
#include "control/text_catalogue.h"
#include "sound/speaker.h"

namespace quennick {
namespace {

enum class Command {
  Type,
  Backspace,
  Delete,
  Left,
  Right,
  Home,
  End,
  WordLeft,
  WordRight,
  DeleteToEnd,
  Clear,
  ToggleMode,
  Tab,
  Enter,
  Nothing,
  Refuse,
  Break
};

struct KeyRule {
  Key key;
  Command command;
  bool overwrite_first;  // the key puts the mode back to overwrite before it acts
};

// Keys with a meaning of their own; other characters are typed, other extended keys do nothing.
constexpr KeyRule KeyTable[] = {
    {Char(8), Command::Backspace, false},
    {Extended(scan::Del), Command::Delete, false},
    {Extended(scan::Left), Command::Left, true},
    {Char(29), Command::Left, true},  // Ctrl+]
    {Extended(scan::Right), Command::Right, true},
    {Char(28), Command::Right, true},  // Ctrl+backslash
    {Extended(scan::Home), Command::Home, true},
    {Char(11), Command::Home, true},  // Ctrl+K
    {Extended(scan::End), Command::End, true},
    {Char(14), Command::End, true},  // Ctrl+N
    {Extended(scan::CtrlLeft), Command::WordLeft, true},
    {Char(2), Command::WordLeft, true},  // Ctrl+B
    {Extended(scan::CtrlRight), Command::WordRight, true},
    {Char(6), Command::WordRight, true},  // Ctrl+F
    {Extended(scan::CtrlEnd), Command::DeleteToEnd, true},
    {Char(5), Command::DeleteToEnd, true},  // Ctrl+E
    {Char(27), Command::Clear, true},       // Escape
    {Char(21), Command::Clear, true},       // Ctrl+U
    {Extended(scan::Ins), Command::ToggleMode, false},
    {Char(18), Command::ToggleMode, false},  // Ctrl+R
    {Char(9), Command::Tab, false},
    {Char(13), Command::Enter, true},
    {Char(10), Command::Nothing, true},   // Ctrl+Enter
    {Char(20), Command::Nothing, false},  // Ctrl+T: there are no function-key labels to toggle
    {Extended(scan::Up), Command::Refuse, false},
    {Char(30), Command::Refuse, false},  // Ctrl+6
    {Extended(scan::Down), Command::Refuse, false},
    {Char(31), Command::Refuse, false},  // Ctrl+-
    {Extended(scan::CtrlHome), Command::Refuse, false},
    {Extended(scan::CtrlPgDn), Command::Refuse, false},
    {Char(7), Command::Refuse, false},   // Ctrl+G
    {Char(12), Command::Refuse, false},  // Ctrl+L
    {Char(3), Command::Break, false},    // Ctrl+C
    {CtrlBreak, Command::Break, false},
};

// Alt plus a letter, and F11 and F12 with a modifier, are refused; other extended keys that
// the table does not name do nothing.
bool IsRefusedExtended(std::uint8_t s) {
  return IsLetterScanCode(s) || (s >= scan::ShiftF11 && s <= scan::AltF12);
}

KeyRule RuleFor(Key key) {
  for (const KeyRule& rule : KeyTable) {
    if (rule.key == key) return rule;
  }
  if (key.character != 0) return {key, Command::Type, false};
  return {key, IsRefusedExtended(key.scan) ? Command::Refuse : Command::Nothing, false};
}

bool IsWordCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

void Rewrite(EditResult& result, std::size_t from) {
  result.rewrite_from = std::min(result.rewrite_from, from);
}

// Types one character at the point; false (and the bell) when the entry is full.
bool Type(LineEntry& entry, EditResult& result, char c) {
  bool grows = entry.insert || entry.point == entry.text.size();
  if (grows && entry.text.size() >= MaxEntryLength) {
    result.bell = true;
    return false;
  }
  if (entry.insert) {
    entry.text.insert(entry.point, 1, c);
  } else if (entry.point < entry.text.size()) {
    entry.text[entry.point] = c;
  } else {
    entry.text.push_back(c);
  }
  Rewrite(result, entry.point);
  ++entry.point;
  return true;
}

}  // namespace

EditResult EditLine(LineEntry& entry, Key key) {
  EditResult result;
  result.old_length = entry.text.size();
  KeyRule rule = RuleFor(key);
  if (rule.overwrite_first) entry.insert = false;
  std::string& text = entry.text;
  std::size_t& point = entry.point;
  switch (rule.command) {
    case Command::Type:
      Type(entry, result, static_cast<char>(key.character));
      break;
    case Command::Backspace:
      if (point > 0) {
        --point;
        text.erase(point, 1);
        Rewrite(result, point);
      } else if (!text.empty()) {
        text.erase(0, 1);
        Rewrite(result, 0);
      }
      break;
    case Command::Delete:
      if (point < text.size()) {
        text.erase(point, 1);
        Rewrite(result, point);
      }
      break;
    case Command::Left:
      if (point > 0) --point;
      break;
    case Command::Right:
      if (point < text.size()) {
        ++point;
      } else {
        Type(entry, result, ' ');
      }
      break;
    case Command::Home:
      point = 0;
      break;
    case Command::End:
      point = text.size();
      break;
    case Command::WordLeft:
      while (point > 0 && !IsWordCharacter(text[point - 1])) --point;
      while (point > 0 && IsWordCharacter(text[point - 1])) --point;
      break;
    case Command::WordRight:
      while (point < text.size() && IsWordCharacter(text[point])) ++point;
      while (point < text.size() && !IsWordCharacter(text[point])) ++point;
      break;
    case Command::DeleteToEnd:
      if (point < text.size()) {
        text.erase(point);
        Rewrite(result, point);
      }
      break;
    case Command::Clear:
      if (!text.empty()) Rewrite(result, 0);
      text.clear();
      point = 0;
      break;
    case Command::ToggleMode:
      entry.insert = !entry.insert;
      break;
    case Command::Tab:
      for (std::size_t n = 8 - point % 8; n > 0; --n) {
        if (!Type(entry, result, ' ')) break;
      }
      break;
    case Command::Enter:
      result.outcome = EditOutcome::Done;
      break;
    case Command::Nothing:
      break;
    case Command::Refuse:
      result.bell = true;
      break;
    case Command::Break:
      result.outcome = EditOutcome::Break;
      break;
  }
  entry.greatest = std::max(entry.greatest, text.size());
  return result;
}

Field TakeField(std::string_view entry) {
  std::size_t at = entry.find_first_not_of(' ');
  if (at == std::string_view::npos) return {};
  Field field;
  if (entry[at] == '"') {
    std::size_t close = entry.find('"', at + 1);
    if (close == std::string_view::npos) {
      field.value = entry.substr(at + 1);
      return field;
    }
    field.value = entry.substr(at + 1, close - at - 1);
    field.redo = entry.find_first_not_of(' ', close + 1) != std::string_view::npos;
    return field;
  }
  std::size_t comma = entry.find(',', at);
  std::string_view value = entry.substr(at, comma == std::string_view::npos ? comma : comma - at);
  std::size_t last = value.find_last_not_of(' ');
  field.value = value.substr(0, last == std::string_view::npos ? 0 : last + 1);
  field.redo = comma != std::string_view::npos;
  return field;
}

namespace {

// The line editor's own texts, written at the cursor in the colour set.
constexpr ScreenText RedoText{text::RedoFromStart};
constexpr ScreenText BreakMark{text::BreakMark};
static_assert(FitsItsPlace(RedoText) && FitsItsPlace(BreakMark) &&
              FitsItsPlace(ReturnToSystemPrompt));

// Where the entry's cells lie on the screen: they follow one another from the first cell as
// written text does, and scroll with the screen at row 24.
class EntryCells {
 public:
  EntryCells() : start_(CursorAt()) {
    if (start_.column > Columns) {  // a prompt that ended in column 80
      EndLine();
      start_ = CursorAt();
    }
  }

  // The cell of position `i`, scrolling the screen first when it lies below row 24 (with
  // `scroll`; without, nothing). Nothing when the cell has scrolled off the top or lies past
  // row 25.
  bool Locate(std::size_t i, Cursor& cell, bool scroll = true) {
    long linear = start_.column - 1 + static_cast<long>(i);
    long row = start_.row + linear / Columns;
    if (start_.row <= ScrollRows) {
      if (row > ScrollRows && !scroll) return false;
      while (row > ScrollRows) {
        ScreenScrollUp();
        --start_.row;
        --row;
      }
    }
    if (row < 1 || row > Rows) return false;
    cell = {static_cast<int>(row), static_cast<int>(linear % Columns) + 1};
    return true;
  }

  void Draw(std::size_t i, std::uint8_t character) {
    Cursor cell;
    if (!Locate(i, cell)) return;
    MoveCursor(cell);
    WriteCharacters(std::string_view(reinterpret_cast<const char*>(&character), 1));
  }

  void Mark(std::size_t i, bool insert) {
    Cursor cell;
    if (Locate(i, cell))
      XorMark(cell.row, cell.column, insert ? cp437::LowerHalfBlock : cp437::FullBlock);
  }

  void PlaceAt(std::size_t i) {
    Cursor cell;
    if (Locate(i, cell)) MoveCursor(cell);
  }

  // Blanks the cells from position `end` to the end of the row that holds position `end - 1`,
  // the entry's last character, and on up to position `shown` where a value shown before ran
  // further. Rows below row 24 are not scrolled into view for it.
  void ClearAfter(std::size_t end, std::size_t shown) {
    Cursor last;
    if (end == 0 || !Locate(end - 1, last)) return;
    const std::size_t row_end = end + static_cast<std::size_t>(Columns - last.column);
    for (std::size_t i = end; i < std::max(row_end, shown); ++i) {
      Cursor cell;
      if (!Locate(i, cell, false)) break;
      MoveCursor(cell);
      WriteCharacters(" ");
    }
  }

 private:
  Cursor start_;
};

// Reads one line at the cursor; on return the cursor stands in the cell of the insertion point.
// When `replaces_shown` says of the taken line that it replaces what the screen showed at the
// entry's cells, the rest of the entry's last row is blanked, and the cells up to position
// `shown_before` that the entry did not reach, so that no earlier text there reads as part of it.
std::string ReadEntry(bool masked, bool (*replaces_shown)(std::string_view line) = nullptr,
                      std::size_t shown_before = 0) {
  LineEntry entry;
  EntryCells cells;
  for (;;) {
    cells.Mark(entry.point, entry.insert);
    Key key = WaitKey();
    cells.Mark(entry.point, entry.insert);
    EditResult result = EditLine(entry, key);
    if (result.bell) Bell();
    if (result.rewrite_from != std::string::npos) {
      for (std::size_t i = result.rewrite_from; i < std::max(result.old_length, entry.text.size());
           ++i) {
        std::uint8_t shown = i >= entry.text.size() ? ' '
                             : masked               ? '*'
                                                    : static_cast<std::uint8_t>(entry.text[i]);
        cells.Draw(i, shown);
      }
    }
    if (result.outcome == EditOutcome::Break) {
      cells.PlaceAt(entry.text.size());
      BreakProgram();
    }
    if (result.outcome == EditOutcome::Done) {
      if (replaces_shown && replaces_shown(entry.text))
        cells.ClearAfter(entry.text.size(), shown_before);
      cells.PlaceAt(entry.point);
      return entry.text;
    }
  }
}

}  // namespace

void RedoFromStart() {
  EndLine();
  ShowText(RedoText);
}

void BreakProgram(const BreakPlaces& places) {
  SilenceSpeaker();  // the break ends everything at once: touch tones still queued too
  DiscardKeys();
  ShowText({BreakMark.text, places.colour, places.mark});
  ShowPrompt({ReturnToSystemPrompt.text, places.colour, places.prompt});
  WaitKey();
  EndProgram();
}

std::string ReadLinePlain(std::string_view prompt, bool masked) {
  WriteCharacters(prompt);
  std::string line = ReadEntry(masked);
  EndLine();
  return line;
}

std::string ReadFieldWithQuery(std::string_view prompt, bool masked, std::size_t shown) {
  for (;;) {
    WriteCharacters(prompt);
    WriteCharacters(text::QueryMark);
    // A value shown at the entry's cells is the one an empty field keeps; a field taken in its
    // place is the only value the rows may show.
    std::string line = ReadEntry(
        masked,
        [](std::string_view typed) {
          Field field = TakeField(typed);
          return !field.redo && !field.value.empty();
        },
        shown);
    EndLine();
    Field field = TakeField(line);
    if (!field.redo) return field.value;
    RedoFromStart();
    shown = 0;  // what was shown stood at the first read's cells, not at the next one's
  }
}

}  // namespace quennick
