#pragma once
// Whether terminfo knows the terminal named by TERM well enough to show the screen on it.

namespace quennick {

// True when the terminal on standard output has a terminfo entry with cursor addressing.
// Looks the entry up and lets it go again, so that nothing is left allocated when it fails.
bool TerminfoCanShowScreen();

}  // namespace quennick
