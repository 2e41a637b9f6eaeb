/*
 * Finds Xlib functions at run time and uses one to ask the X server for a window's size over SDL's
 * own connection.
 */
#include "console/sdl/x_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace quennick {

void* XlibFunction(const char* name) {
  // Loaded once and never unloaded here, so function pointers handed out stay valid.
  static void* const xlib = SDL_LoadObject("libX11.so.6");
  return xlib == nullptr ? nullptr : SDL_LoadFunction(xlib, name);
}

bool XWindowSize(SDL_Window* window, int& width, int& height) {
  SDL_SysWMinfo info;
  // SDL checks this version and fails the query unless it is filled in first.
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return false;
  static const auto get_geometry =
      reinterpret_cast<decltype(&XGetGeometry)>(XlibFunction("XGetGeometry"));
  if (get_geometry == nullptr) return false;
  ::Window root = 0;
  int x = 0;
  int y = 0;
  unsigned x_width = 0;
  unsigned x_height = 0;
  unsigned border = 0;
  unsigned depth = 0;
  if (get_geometry(info.info.x11.display, info.info.x11.window, &root, &x, &y, &x_width, &x_height,
                   &border, &depth) == 0)
    return false;
  // Written only on success: every false return leaves the caller's values alone.
  width = static_cast<int>(x_width);
  height = static_cast<int>(x_height);
  return true;
}

}  // namespace quennick
