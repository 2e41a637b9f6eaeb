#pragma once
// A picture of part of the program's screen as an 8-bit RGB PNG, in the screen's palette: for
// the pictures of failed tests and for the program's icon.
#include <string>

namespace quennick {

// The PNG file's bytes for the `width` x `height` pixels at the screen's top-left corner.
std::string ScreenPng(int width, int height);

}  // namespace quennick
