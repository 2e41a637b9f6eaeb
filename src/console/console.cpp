#include "console/console.h"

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
  if (!CurrentDisplay().Open()) RaiseError(5);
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
  if (row < 1 || row > Rows || column < 1 || column > Columns) RaiseError(5);
  cursor = {row, column};
}

void SetColour(int new_colour) {
  if (new_colour < 0 || new_colour > 15) RaiseError(5);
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
  for (char c : text) WriteCharacter(static_cast<std::uint8_t>(c));
  Changed();
}

void WriteText(std::string_view text) {
  if (static_cast<int>(text.size()) > Columns + 1 - cursor.column && cursor.column != 1) EndLine();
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

void MoveCursor(Cursor to) {
  cursor = to;
}

}  // namespace quennick
