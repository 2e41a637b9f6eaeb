#pragma once
// Shared inside the console only: what the line editor needs of the writers and the keyboard,
// the display in use, and hooks for the console's tests. Other subsystems use console.h,
// keyboard.h and main_screen.h.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

#include "console/display.h"
#include "control/key.h"

namespace quennick {

// The back end wired in by UseDisplay; the null back end when none is.
DisplayBackEnd& CurrentDisplay();

struct Cursor {
  int row;
  int column;  // 1 to 81; 81 stands past the last column
};
Cursor CursorAt();
int CurrentColour();
// Writes the text character for character from the cursor, without the fit rule of WriteText.
void WriteCharacters(std::string_view text);
// Draws the mark of the line editor by exclusive-or in the current colour; twice restores.
void XorMark(int row, int column, std::uint8_t character);
// Puts the cursor anywhere, column 81 included, without the range check of PlaceCursor.
void MoveCursor(Cursor cursor);

// The oldest waiting key, removed from the queue; nothing when none waits. Never blocks.
std::optional<Key> TakeKey();

// For tests, a new run of the program: ResetConsole forgets that the display was taken over,
// and the cursor and colour; ResetKeyboard empties the queue and forgets an end request.
void ResetConsole();
void ResetKeyboard();

// Waits until the program thread is blocked in one of the keyboard's waits with no key queued
// and no function key pressed. False when that does not happen within `timeout`. For tests, and
// for the terminal, which lets the program act on an Escape before the key that followed it.
bool WaitUntilProgramWaits(std::chrono::milliseconds timeout);

}  // namespace quennick
