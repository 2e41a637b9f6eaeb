#pragma once
// The one place that wires the platform's back ends and runs the program thread.

namespace quennick {

// Picks the front end (a window when a display server can be reached, else the terminal),
// wires its display, runs the program on a thread of its own while the front end serves its
// device here, and returns the exit status, always 0. With no screen at all it says what the
// program needs, on one line of standard error, and runs nothing.
int RunOnPlatform();

}  // namespace quennick
