#include "console/main_screen.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "console/console.h"
#include "console/keyboard.h"
#include "console/line_editor.h"
#include "console/screen.h"
#include "console/screen_text.h"
#include "control/identity.h"
#include "control/key_trap.h"
#include "control/text_catalogue.h"

namespace quennick {
namespace {

// The menu's entries, in the order in which they are drawn.
// clang-format off
constexpr ScreenText Menu[] = {
    {text::MenuClearStatus,   1, {9, 14}},
    {text::MenuSetup,         2, {11, 14}},
    {text::MenuHangUp,        3, {13, 14}},
    {text::MenuDial,          4, {15, 14}},
    {text::MenuAccountNumber, 5, {9, 39}},
    {text::MenuSecurityCode,  6, {11, 39}},
    {text::MenuTouchTones,    7, {13, 39}},
    {text::MenuPassword,      8, {15, 39}},
};
// clang-format on
static_assert(std::ranges::all_of(Menu, FitsItsPlace));

// The rest of the menu screen. The title is followed by the version.
constexpr ScreenText Title{text::MenuTitle, 14, {4, 27}};
constexpr ScreenText Credit{text::Credit, 15, CentredInStatus(6)};
constexpr ScreenText EscapeLine{text::MenuEscape, 9, CentredInStatus(17)};
constexpr ScreenText StatusCaption{text::StatusCaption, 14, CentredInStatus(19)};
// Padded with blanks, the prompt is no longer centred.
constexpr ScreenText KeyPrompt{text::KeyPrompt, 1, KeyPromptPlace};
// The title is followed by the version.
static_assert(FitsItsPlaceWith(Title, VersionTextLength) && FitsItsPlace(Credit) &&
              FitsItsPlace(EscapeLine) && FitsItsPlace(StatusCaption) &&
              FitsStatusWindow(KeyPrompt));

// The status lines as ClearStatus blanks them: spaces across the window's width, which is also
// what the status frame encloses.
const std::string StatusBlank(StatusWidth, ' ');
const ScreenText StatusLines[] = {
    {StatusBlank, KeepColour, {21, StatusFirstColumn}},
    {StatusBlank, KeepColour, {22, StatusFirstColumn}},
};

// A frame's outline drawn at these distances in pixels outside what it encloses.
struct FrameMargins {
  int left, top, right, bottom;
  int colour;
};
// The menu's two frames around its entries, the outer 4 pixels outside the inner to the left
// and right and 2 above and below; the status frame around the status lines, its top edge on
// the first pixel row of row 20.
constexpr FrameMargins InnerMenuFrame{14, 4, 13, 4, 12};
constexpr FrameMargins OuterMenuFrame{18, 6, 17, 6, 9};
constexpr FrameMargins StatusFrame{4, 8, 8, 5, 1};

void DrawFrame(PixelBounds around, const FrameMargins& margins) {
  DrawBox(static_cast<std::int16_t>(around.left - margins.left),
          static_cast<std::int16_t>(around.top - margins.top),
          static_cast<std::int16_t>(around.right + margins.right),
          static_cast<std::int16_t>(around.bottom + margins.bottom), margins.colour);
}

}  // namespace

void DrawMainScreen() {
  const PixelBounds entries = TextBounds(Menu);
  DrawFrame(entries, InnerMenuFrame);
  DrawFrame(entries, OuterMenuFrame);
  ShowText(Title, version_text);
  ShowText(Credit);
  for (const ScreenText& entry : Menu) ShowText(entry);
  ShowText(EscapeLine);
  DrawFrame(TextBounds(StatusLines), StatusFrame);
  ShowText(StatusCaption);
}

void ClearStatus() {
  // Runs as the F2 action with the keys still armed, so its steps are check points.
  CheckKeys();
  for (const ScreenText& line : StatusLines) {
    PlaceText(line);
    CheckKeys();
    WriteLine(line.text);
    CheckKeys();
  }
}

void BreakAtMenu() {
  // The cursor and colour that DrawMainScreen leaves: the line after the caption's, in its
  // colour. The prompt goes below the status frame, where no status text is.
  const ScreenPlace after_caption{StatusCaption.place.row + 1, 1};
  const int frame_bottom = TextBounds(StatusLines).bottom + StatusFrame.bottom;
  const ScreenPlace below_frame{frame_bottom / (ScreenHeight / Rows) + 2, 1};
  BreakProgram({after_caption, below_frame, StatusCaption.colour});
}

void WaitForKey() {
  DisableKeys();
  ShowText(KeyPrompt);
  for (;;) {
    // WaitForInput also wakes for the sign of a pressed function key, which only a check point
    // clears; without one here a key pressed as the keys were disarmed would keep it awake.
    CheckKeys();
    if (!PollKey().empty()) return;
    WaitForInput();
  }
}

}  // namespace quennick
