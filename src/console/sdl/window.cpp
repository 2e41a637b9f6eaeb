#include "console/sdl/window.h"

namespace quennick {

bool WindowAvailable() { return false; }

int RunInWindow() { return 0; }

}  // namespace quennick
