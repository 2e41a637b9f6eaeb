#pragma once
// The terminal front end (ncursesw).

namespace quennick {

// True when standard input and output are a terminal.
bool TerminalAvailable();
// Runs the program in the terminal: input and output on this thread, the program on a thread
// of its own. Returns the program's exit status.
int RunInTerminal();

}  // namespace quennick
