#pragma once
// The line editor: one line typed at the cursor, edited with the PC's editing keys.
#include <cstddef>
#include <string>
#include <string_view>

#include "console/screen_text.h"
#include "control/key.h"
#include "control/text_catalogue.h"

namespace quennick {

constexpr std::size_t MaxEntryLength = 255;

// The state of one line read, made afresh for every read.
struct LineEntry {
  std::string text;
  std::size_t point = 0;     // insertion point, 0 to text.size()
  bool insert = false;       // insert mode; overwrite when false
  std::size_t greatest = 0;  // the greatest length the entry has had in this read
};

enum class EditOutcome { Continue, Done, Break };

// What one key did to the entry, for the caller to show.
struct EditResult {
  EditOutcome outcome = EditOutcome::Continue;
  bool bell = false;
  // The first position whose cell must be written again, or npos when no character changed;
  // cells from the new length up to `old_length` then become blanks.
  std::size_t rewrite_from = std::string::npos;
  std::size_t old_length = 0;
};

// The next-state step of the editor: applies one key to `entry`.
EditResult EditLine(LineEntry& entry, Key key);

// One field taken from an entry by the rules of a query read; `redo` when the entry has more
// than one field (a comma, or text after a closing quote).
struct Field {
  std::string value;
  bool redo = false;
};
Field TakeField(std::string_view entry);

// Writes the prompt and "? " at the cursor, reads a line and returns one field of it; an entry
// with more than one field gets "Redo from start" and the prompt again. A non-empty field blanks
// the rest of the entry's last row, and the cells up to `shown` cells from the entry's first
// that the entry did not reach (where a value shown before ran on into the next rows), so that
// no value shown there before reads as part of it; after an empty one they keep what they
// showed.
std::string ReadFieldWithQuery(std::string_view prompt, bool masked = false, std::size_t shown = 0);

// Ends the line, writes "Redo from start" at the cursor and ends that line too: what a read
// says of an entry it cannot take before it asks again.
void RedoFromStart();

// The prompt of the two endings that wait for a key before the end: the break and the fatal
// report. Written at the cursor in the colour set.
inline constexpr ScreenText ReturnToSystemPrompt{text::ReturnToSystem};

// Where the break writes its two texts: by default "*Break*" at the cursor and its prompt at
// the start of the next line, in the colour set.
struct BreakPlaces {
  ScreenPlace mark = AtCursor;
  ScreenPlace prompt = AtCursor;
  int colour = KeepColour;
};

// The ending of Ctrl+Break during a read or a wait: "*Break*", ReturnToSystemPrompt, a key,
// and the end of the program.
[[noreturn]] void BreakProgram(const BreakPlaces& places = {});

// Writes the prompt at the cursor, reads a line and returns it whole.
std::string ReadLinePlain(std::string_view prompt, bool masked = false);

}  // namespace quennick
