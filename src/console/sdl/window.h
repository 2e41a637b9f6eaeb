#pragma once
// The window front end (SDL2).

namespace quennick {

// True when a display server can be reached.
bool WindowAvailable();
// Runs the program in a window: events on this thread, the program on a thread of its own.
// Returns the program's exit status.
int RunInWindow();

}  // namespace quennick
