#pragma once
// The terminal front end (ncursesw): the 80 x 25 grid at the terminal's top-left corner, keys
// read from the terminal's bytes, the terminal's bell.

namespace quennick {

// True when standard input and output are a terminal.
bool TerminalAvailable();
// Runs the program in the terminal: input and output on this thread, the program on a thread
// of its own. SIGINT, SIGTERM and SIGHUP end the program through its ending path; the terminal
// is handed back as it was found on every ending. Returns the program's exit status.
int RunInTerminal();

}  // namespace quennick
