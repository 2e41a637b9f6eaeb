#pragma once
// The window front end (SDL2).
#include <memory>

#include "console/front_end.h"

namespace quennick {

// True when a display server can be reached.
bool WindowAvailable();
// Opens the window; nullptr when it cannot be shown. Its events are served on this thread.
std::unique_ptr<FrontEnd> OpenWindow();

}  // namespace quennick
