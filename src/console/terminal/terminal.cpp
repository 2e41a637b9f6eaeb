#include "console/terminal/terminal.h"

namespace quennick {

bool TerminalAvailable() { return false; }

int RunInTerminal() { return 0; }

}  // namespace quennick
