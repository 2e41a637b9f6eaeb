#include "console/main_screen.h"

#include <string>

#include "console/console.h"
#include "console/keyboard.h"
#include "control/identity.h"
#include "control/key_trap.h"

namespace quennick {
namespace {

struct MenuEntry {
  int colour;
  int row;
  int column;
  const char* text;
};

constexpr MenuEntry Menu[] = {
    {1, 9, 14, "F2 - Clear Status"},
    {2, 11, 14, "F3 - Setup System"},
    {3, 13, 14, "F4 - Hang Up Line"},
    {4, 15, 14, "F5 - Dial the Bank"},
    {5, 9, 39, "F6 - Transmit Account Number"},
    {6, 11, 39, "F7 - Transmit Security Code"},
    {7, 13, 39, "F8 - Transmit Touch Tone's"},
    {8, 15, 39, "F9 - Change Your Password"},
};

const std::string StatusBlank(53, ' ');

}  // namespace

void DrawMainScreen() {
  DrawBox(90, 60, 540, 123, 12);
  DrawBox(86, 58, 544, 125, 9);
  SetColour(14);
  PlaceCursor(4, 27);
  WriteText("Quennick");
  WriteLine(version_text);
  SetColour(15);
  PlaceCursor(6, 29);
  WriteLine(CreditLine);
  for (const MenuEntry& entry : Menu) {
    SetColour(entry.colour);
    PlaceCursor(entry.row, entry.column);
    WriteLine(entry.text);
  }
  SetColour(9);
  PlaceCursor(17, 30);
  WriteLine("ESCAPE - Exit Program");
  DrawBox(535, 152, 100, 180, 1);
  SetColour(14);
  PlaceCursor(19, 34);
  WriteLine("Status Window");
}

void ClearStatus() {
  // Runs as the F2 action with the keys still armed, so its steps are check points.
  CheckKeys();
  PlaceCursor(21, 14);
  CheckKeys();
  WriteLine(StatusBlank);
  CheckKeys();
  PlaceCursor(22, 14);
  CheckKeys();
  WriteLine(StatusBlank);
  CheckKeys();
}

void WaitForKey() {
  DisableKeys();
  PlaceCursor(22, 28);
  SetColour(1);
  WriteLine(" Press a key to continue         ");
  for (;;) {
    // WaitForInput also wakes for the sign of a pressed function key, which only a check point
    // clears; without one here a key pressed as the keys were disarmed would keep it awake.
    CheckKeys();
    if (!PollKey().empty()) return;
    WaitForInput();
  }
}

}  // namespace quennick
