// A small X client for the window's tests and benchmark, for what xdotool cannot do:
//   window_x_probe close WINDOW               asks the window to close, as a window manager does
//   window_x_probe map KEYSYM                 puts KEYSYM on a free key code, so that typing it
//                                             needs no remapping while the window runs
//   window_x_probe latency WINDOW KEY COUNT   presses KEY (an X key name) COUNT times and prints,
//                                             one a line, the milliseconds from each key-down to
//                                             the first change of the window's picture
//   window_x_probe lines WINDOW column|row AT  prints, one a line, how thick each line of ink
//                                             is that window column (or row) AT crosses: the sum
//                                             over its pixels of each one's brightness as a
//                                             fraction of the line's brightest, so that a pixel
//                                             blended half with the black counts one half
// Keys are pressed through the XTEST extension, so the window gets them as real key events.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

int Close(Display* display, Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, window, False, NoEventMask, &event);
  XSync(display, False);
  return 0;
}

// The window's pixels as the server has them now.
std::vector<char> Picture(Display* display, Window window, int width, int height) {
  XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  std::vector<char> pixels(image->data,
                           image->data + static_cast<std::size_t>(image->bytes_per_line) * height);
  XDestroyImage(image);
  return pixels;
}

int Latency(Display* display, Window window, const char* key_name, int count) {
  KeySym keysym = XStringToKeysym(key_name);
  KeyCode keycode = XKeysymToKeycode(display, keysym);
  if (keysym == NoSymbol || keycode == 0) {
    std::fprintf(stderr, "window_x_probe: no key %s\n", key_name);
    return 2;
  }
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return 2;
  XSetInputFocus(display, window, RevertToParent, CurrentTime);
  XSync(display, False);
  for (int i = 0; i < count; ++i) {
    std::vector<char> before = Picture(display, window, attributes.width, attributes.height);
    Clock::time_point down = Clock::now();
    XTestFakeKeyEvent(display, keycode, True, 0);
    XTestFakeKeyEvent(display, keycode, False, 0);
    XFlush(display);
    double ms = -1;
    while (Clock::now() - down < std::chrono::seconds(2)) {
      if (Picture(display, window, attributes.width, attributes.height) != before) {
        ms = std::chrono::duration<double, std::milli>(Clock::now() - down).count();
        break;
      }
    }
    std::printf("%.2f\n", ms);
    std::fflush(stdout);
    // Let the picture settle before the next press.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return 0;
}

// The brightness (largest channel) of each pixel along one column or row of the window.
std::vector<int> Strip(Display* display, Window window, bool column, int at) {
  XWindowAttributes attributes;
  if (XGetWindowAttributes(display, window, &attributes) == 0) return {};
  int width = column ? 1 : attributes.width;
  int height = column ? attributes.height : 1;
  XImage* image =
      XGetImage(display, window, column ? at : 0, column ? 0 : at, static_cast<unsigned>(width),
                static_cast<unsigned>(height), AllPlanes, ZPixmap);
  if (image == nullptr) return {};
  std::vector<int> brightness;
  for (int i = 0; i < (column ? height : width); ++i) {
    unsigned long pixel = XGetPixel(image, column ? 0 : i, column ? i : 0);
    int largest = 0;
    for (unsigned long mask : {image->red_mask, image->green_mask, image->blue_mask}) {
      unsigned long value = pixel & mask;
      while (mask != 0 && (mask & 1) == 0) {
        mask >>= 1;
        value >>= 1;
      }
      largest = std::max(largest, static_cast<int>(value));
    }
    brightness.push_back(largest);
  }
  XDestroyImage(image);
  return brightness;
}

int Lines(Display* display, Window window, const std::string& direction, int at) {
  if (direction != "column" && direction != "row") return 2;
  std::vector<int> strip = Strip(display, window, direction == "column", at);
  if (strip.empty()) return 2;
  strip.push_back(0);
  std::size_t start = 0;
  for (std::size_t i = 0; i < strip.size(); ++i) {
    if (strip[i] != 0) continue;
    if (i > start) {
      int brightest = *std::max_element(strip.begin() + static_cast<long>(start),
                                        strip.begin() + static_cast<long>(i));
      double thickness = 0;
      for (std::size_t j = start; j < i; ++j)
        thickness += static_cast<double>(strip[j]) / brightest;
      std::printf("%.2f\n", thickness);
    }
    start = i + 1;
  }
  return 0;
}

// xdotool types a character missing from the keymap by remapping a key for a moment, and a
// window that reads the keymap late then sees the old meaning: map it for good beforehand.
int Map(Display* display, const char* keysym_name) {
  KeySym keysym = XStringToKeysym(keysym_name);
  if (keysym == NoSymbol) return 2;
  if (XKeysymToKeycode(display, keysym) != 0) return 0;
  int first = 0, last = 0, per_code = 0;
  XDisplayKeycodes(display, &first, &last);
  KeySym* map =
      XGetKeyboardMapping(display, static_cast<KeyCode>(first), last - first + 1, &per_code);
  int status = 2;
  for (int code = last; code >= first; --code) {
    KeySym* row = map + (code - first) * per_code;
    bool free = true;
    for (int i = 0; i < per_code; ++i) free = free && row[i] == NoSymbol;
    if (!free) continue;
    KeySym both[2] = {keysym, keysym};
    XChangeKeyboardMapping(display, code, 2, both, 1);
    XSync(display, False);
    status = 0;
    break;
  }
  XFree(map);
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr,
                 "usage: window_x_probe close WINDOW | map KEYSYM | latency WINDOW KEY COUNT | "
                 "lines WINDOW column|row AT\n");
    return 2;
  }
  Display* display = XOpenDisplay(nullptr);
  if (display == nullptr) {
    std::fprintf(stderr, "window_x_probe: no display\n");
    return 2;
  }
  std::string command = argv[1];
  if (command == "map") {
    int mapped = Map(display, argv[2]);
    XCloseDisplay(display);
    return mapped;
  }
  auto window = static_cast<Window>(std::strtoul(argv[2], nullptr, 0));
  int status = 2;
  if (command == "close") status = Close(display, window);
  if (command == "latency" && argc == 5)
    status = Latency(display, window, argv[3], std::atoi(argv[4]));
  if (command == "lines" && argc == 5) status = Lines(display, window, argv[3], std::atoi(argv[4]));
  XCloseDisplay(display);
  return status;
}
