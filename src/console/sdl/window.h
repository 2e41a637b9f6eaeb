#pragma once
// The window front end (SDL2).
#include <functional>
#include <memory>

#include "console/front_end.h"

namespace quennick {

// True when a display server can be reached.
bool WindowAvailable();
// Opens the window; nullptr when it cannot be shown. Its events are served on this thread.
// `bell` rings the bell (the window has no sound of its own); called on the program thread.
std::unique_ptr<FrontEnd> OpenWindow(std::function<void()> bell);

}  // namespace quennick
