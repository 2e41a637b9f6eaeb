#pragma once
// The program's spine: the entry, the restart point StartUp and the idle loop.
namespace quennick {

// Resets all program state, sets up the screen, reads the settings, asks for the password when
// one is set, opens the modem, draws the menu and enters MainLoop. Never returns normally.
void StartUp();
// Step 1 of StartUp: the settings emptied, channel 1 closed, the speaker silenced, the error
// handler removed and all nine keys Off and unbound; also how tests begin from a clean program.
void ResetProgramState();
// The idle loop: arms F2 to F10, polls once for Escape, binds the nine keys; for ever.
void MainLoop();
// True once the current start has reached MainLoop.
bool MenuReached();
// True while the current start's login runs: an error raised then came from the login's check.
bool LoginRunning();
// The top of the program thread: runs StartUp, takes every run-time error (an exhausted heap is
// error 7) to ErrorRecovery and starts again, and ends through the one ending path. Anything
// else that reaches it ends the program with the fatal report. An ending asked for from outside
// (RequestEnd) first sends the exit's modem lines. Returns the exit status, always 0.
int RunProgram() noexcept;

}  // namespace quennick
