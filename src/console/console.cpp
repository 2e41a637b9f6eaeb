#include "console/console.h"

#include <algorithm>

#include "console/keyboard.h"
#include "console/private/console_private.h"
#include "console/screen.h"
#include "control/errors.h"

namespace quennick {
namespace {

bool screen_mode_set = false;
Cursor cursor{1, 1};
int colour = 15;

void Changed() {
  CurrentDisplay().ScreenChanged();
}

void WriteCharacter(std::uint8_t character) {
  if (cursor.column > Columns) EndLine();
  ScreenDrawCharacter(cursor.row, cursor.column, character, static_cast<std::uint8_t>(colour));
  ++cursor.column;
}

void WriteEach(std::string_view text) {
  for (char c : text) WriteCharacter(static_cast<std::uint8_t>(c));
}

// The characters that still fit the cursor's row.
std::size_t LeftOnRow() {
  return cursor.column > Columns ? 0 : static_cast<std::size_t>(Columns + 1 - cursor.column);
}

// A text that runs on for more rows than the scrolling area holds shows only its last 24:
// the rows before them scroll away before the text ends, unseen. They are taken off the front
// of `text`, and the scrolls they would have made are made at once. The cursor is in rows 1
// to 24.
void SkipRowsScrolledAway(std::string_view& text) {
  const std::size_t first = LeftOnRow();
  if (text.size() <= first) return;
  const std::size_t line_ends = (text.size() - first + Columns - 1) / Columns;
  if (line_ends < ScrollRows) return;
  const std::size_t unseen = line_ends - (ScrollRows - 1);
  const std::size_t down = std::min<std::size_t>(unseen, ScrollRows - cursor.row);
  ScreenScrollUp(static_cast<int>(std::min<std::size_t>(unseen - down, ScrollRows)));
  cursor = {cursor.row + static_cast<int>(down), 1};
  text.remove_prefix(first + (unseen - 1) * Columns);
}

}  // namespace

void ResetConsole() {
  screen_mode_set = false;
  cursor = {1, 1};
  colour = 15;
}

bool ScreenIsSet() {
  return screen_mode_set;
}

void InitScreen() {
  if (screen_mode_set) return;
  if (!CurrentDisplay().Open()) RaiseError(ErrorNumber::IllegalFunctionCall);
  screen_mode_set = true;
  ScreenClear();
  cursor = {1, 1};
  colour = 15;
  Changed();
}

void RestoreScreen() {
  if (!screen_mode_set) return;
  screen_mode_set = false;
  CurrentDisplay().Restore();
}

void ClearScreen() {
  ScreenClear();
  cursor = {1, 1};
  Changed();
}

void PlaceCursor(int row, int column) {
  if (row < 1 || row > Rows || column < 1 || column > Columns)
    RaiseError(ErrorNumber::IllegalFunctionCall);
  cursor = {row, column};
}

void SetColour(int new_colour) {
  if (new_colour < 0 || new_colour > 15) RaiseError(ErrorNumber::IllegalFunctionCall);
  colour = new_colour;
}

void EndLine() {
  if (cursor.row >= ScrollRows) {
    ScreenScrollUp();
    cursor = {ScrollRows, 1};
  } else {
    cursor = {cursor.row + 1, 1};
  }
}

void WriteCharacters(std::string_view text) {
  {
    ScreenBatch batch;
    if (cursor.row > ScrollRows) {
      // Row 25 keeps what is written there; the rest goes on in row 24 as the rows scroll.
      std::string_view fits = text.substr(0, LeftOnRow());
      WriteEach(fits);
      text.remove_prefix(fits.size());
      if (!text.empty()) EndLine();
    }
    SkipRowsScrolledAway(text);
    WriteEach(text);
  }
  Changed();
}

void WriteText(std::string_view text) {
  if (text.size() > LeftOnRow() && cursor.column != 1) EndLine();
  WriteCharacters(text);
}

void WriteLine(std::string_view text) {
  WriteText(text);
  EndLine();
  Changed();
}

void DrawBox(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, int box_colour) {
  auto c = static_cast<std::uint8_t>(box_colour & 15);
  ScreenHorizontalLine(x1, x2, y1, c);
  ScreenHorizontalLine(x1, x2, y2, c);
  ScreenVerticalLine(x1, y1, y2, c);
  ScreenVerticalLine(x2, y1, y2, c);
  Changed();
}

std::string PollKey() {
  // Ctrl+Break is never returned; outside a line read it is dropped.
  for (;;) {
    auto key = TakeKey();
    if (!key) return {};
    if (*key != CtrlBreak) return KeyValueText(*key);
  }
}

void Bell() {
  CurrentDisplay().Bell();
}

Cursor CursorAt() {
  return cursor;
}

int CurrentColour() {
  return colour;
}

void XorMark(int row, int column, std::uint8_t character) {
  ScreenXorCharacter(row, column, character, static_cast<std::uint8_t>(colour));
  Changed();
}

void WriteAside(const std::function<void()>& write) {
  const Cursor saved_cursor = cursor;
  const int saved_colour = colour;
  write();
  cursor = saved_cursor;
  colour = saved_colour;
}

void MoveCursor(Cursor to) {
  cursor = to;
}

}  // namespace quennick
