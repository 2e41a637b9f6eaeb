#pragma once
#include <chrono>

namespace quennick {

// Escape and F10: the user's way out. Puts the modem on hook and into its power-up state,
// closes every channel, shows the closing screen and ends once a key is pressed. A failed send
// raises its error, and the program then starts again instead of ending. Never returns.
[[noreturn]] void NormalExit();

// The exit's two modem lines, "ATH0;^M" and "ATZ^M", each with the channel's line end; raises
// the channel's error (52 when channel 1 is closed).
void SendExitLines();

// How long an ending from outside (the window closed, a signal) waits for the exit's modem
// lines to leave before it drops them and closes the port anyway.
constexpr std::chrono::seconds EndingSendLimit{3};

}  // namespace quennick
