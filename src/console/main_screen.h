#pragma once
// The menu screen with its frames and the two-line status window.
#include "console/screen_text.h"

namespace quennick {

// Where WaitForKey writes its prompt on status line 2; a status text written at the same place
// before a wait is hidden by it, when no longer than the prompt.
inline constexpr ScreenPlace KeyPromptPlace{22, 28};

// Draws the whole menu over what the screen shows, status lines aside. Leaves the cursor at
// row 20, column 1 and the colour 14.
void DrawMainScreen();
// Blanks columns 14 to 66 of status lines 1 and 2 (rows 21 and 22); the F2 action. Leaves the
// cursor at row 23, column 1 and the colour as it was.
void ClearStatus();
// Disarms the function keys, writes its prompt on status line 2 and waits for any key, which it
// discards. Leaves the colour 1 and the cursor at row 23, column 1.
void WaitForKey();
// The break of Ctrl+C or Ctrl+Break at the menu: "*Break*" where DrawMainScreen leaves the
// cursor, in its colour, and the prompt on the first row below the status window, then a key
// and the end of the program.
[[noreturn]] void BreakAtMenu();

}  // namespace quennick
