#pragma once
// The console: text in an 80 x 25 grid and outlines in pixels on the 640 x 200 screen, and the
// keyboard polled for one key. Rows 1 to 25 and columns 1 to 80 count from the top left.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quennick {

// Takes over the display on the first call (error 5 when it cannot show the screen): all colour
// 0, cursor at row 1, column 1, colour 15. Later calls change nothing.
void InitScreen();
// Gives the display back as it was found at start. Part of every ending.
void RestoreScreen();
// Every pixel colour 0, row 25 included; the cursor to row 1, column 1; the colour stays.
void ClearScreen();
// Row 1 to 25, column 1 to 80; error 5 otherwise.
void PlaceCursor(int row, int column);
// Colour 0 to 15 for what is written from now on; error 5 otherwise.
void SetColour(int colour);
// Writes at the cursor: a text that does not fit the rest of the row starts on the next row,
// unless the cursor is in column 1; after column 80 writing goes on in column 1 of the next row.
void WriteText(std::string_view text);
// WriteText, then ends the line.
void WriteLine(std::string_view text);
// The outline of the rectangle with corners (x1,y1) and (x2,y2), in any order, clipped.
void DrawBox(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2, int colour);
// The oldest waiting key value without waiting: empty, one character, or code 0 and a scan code.
std::string PollKey();
// A short beep.
void Bell();

// The cursor goes to column 1 of the next row; on rows 24 and 25 rows 1 to 24 scroll up instead.
void EndLine();

// True once InitScreen has taken over the display and until RestoreScreen gives it back.
bool ScreenIsSet();

// Runs `write`, then puts the cursor and the colour back as they were: for what is drawn
// between the steps of a routine (a call's progress at the menu) that must not move where the
// routine's next text goes.
void WriteAside(const std::function<void()>& write);

}  // namespace quennick
