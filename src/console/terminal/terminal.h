#pragma once
// The terminal front end (ncursesw): the 80 x 25 grid at the terminal's top-left corner, keys
// read from the terminal's bytes, the terminal's bell.
#include <memory>
#include <string>

#include "console/front_end.h"

namespace quennick {

// Why the terminal cannot show the screen, as a phrase for the one line that says so; empty
// when standard input and output are a terminal whose terminfo entry can show it.
std::string TerminalProblem();
// Takes the terminal: input and output are served on this thread. The terminal is handed back
// as it was found on every ending, and before a crash signal (SIGABRT, SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGTRAP, SIGSYS) is raised again. nullptr when the terminal cannot be watched.
std::unique_ptr<FrontEnd> OpenTerminal();

}  // namespace quennick
