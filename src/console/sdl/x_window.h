#pragma once
// What the X server says of the window, where SDL's own idea of it can be wrong.
struct SDL_Window;

namespace quennick {

// A function of the X library that SDL has loaded, by its name, so that the program links no X
// library itself; nullptr where there is none.
void* XlibFunction(const char* name);

// The window's size in pixels as the X server has it. Without a window manager a request for
// full screen is never carried out, yet SDL takes the window for the display's size from then
// on. False where the window is not an X window or the server does not answer.
bool XWindowSize(SDL_Window* window, int& width, int& height);

}  // namespace quennick
