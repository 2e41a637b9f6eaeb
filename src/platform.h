#pragma once
// The one place that wires the platform's back ends and runs the program thread.

namespace quennick {

// Picks the front end (a window when a display server can be reached, else the terminal),
// wires its display, runs the program on a thread of its own while the front end serves its
// device here, and returns the exit status: 0, or 1 when no screen could be shown. With no
// screen at all it says why on one line of standard error, runs nothing and returns 1.
int RunOnPlatform();

}  // namespace quennick
