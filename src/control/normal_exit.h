#pragma once

namespace quennick {

// Escape and F10: the user's way out. Never returns.
[[noreturn]] void NormalExit();

}  // namespace quennick
