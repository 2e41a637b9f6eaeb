#pragma once
// The password: the start-up check, the change on F9 and the intruder ending that every wrong
// password leads to.
#include <string_view>

namespace quennick {

// Asks for the password (the line taken whole, masked); returns with the screen cleared when it
// matches the stored one, and otherwise ends the program through IntruderExit. Called by
// StartUp only when a password is set.
void LoginCheck();

// The F9 action: the old password, a new one and the new one again, all masked; saves the
// change, reads the settings back, reopens the modem and redraws the menu. A verify entry that
// differs restarts the dialog; a wrong old password ends the program through IntruderExit.
void ChangePassword();

// Closes the modem port without a word to the modem, plays the alarm tune, shows
// "Welcome to DOS!" for a moment and ends the program with status 0. Never returns.
[[noreturn]] void IntruderExit();

// True when the two typed texts are the same once the letters a to z of both are capitals.
bool EntriesMatch(std::string_view first, std::string_view second);

}  // namespace quennick
