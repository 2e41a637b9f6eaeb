#pragma once

namespace quennick {

// The setup screen: edits the five settings, saves and reloads them, reopens the modem and
// redraws the menu. The F3 action, and the screen after every explained error.
void SetupDialog();

}  // namespace quennick
