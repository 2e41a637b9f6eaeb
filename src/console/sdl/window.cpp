#include "console/sdl/window.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "console/display.h"
#include "console/front_end.h"
#include "console/key_map.h"
#include "console/screen.h"
#include "console/sdl/key_map.h"
#include "console/sdl/x_window.h"
#include "control/identity.h"
#include "control/text_catalogue.h"
#include "control/text_format.h"

namespace quennick {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int FallbackRefreshHz = 60;

// The picture's place in a window of `width` x `height` pixels: as large as fits at a 4:3
// aspect, centred.
SDL_Rect PictureRect(int width, int height) {
  SDL_Rect rect{0, 0, width, height};
  if (std::int64_t{width} * 3 > std::int64_t{height} * 4) {
    rect.w = height * 4 / 3;
  } else {
    rect.h = width * 3 / 4;
  }
  rect.x = (width - rect.w) / 2;
  rect.y = (height - rect.h) / 2;
  return rect;
}

// Xlib's handler types, for its functions taken by XlibFunction rather than from its headers.
using XIOErrorHandler = int (*)(void* display);
using XSetIOErrorHandlerCall = XIOErrorHandler (*)(XIOErrorHandler handler);
using XErrorHandler = int (*)(void* display, void* error);
using XSetErrorHandlerCall = XErrorHandler (*)(XErrorHandler handler);

// Xlib's default handler of a failed request ends the process with status 1. The one request
// that fails in practice is harmless: SDL's wake-up message, sent on a connection of its own, to
// a window that the other connection has just destroyed at the end. None of them is worth ending
// the program for.
int IgnoreRequestError(void*, void*) {
  return 0;
}

// Set before SDL opens its connections: SDL keeps the handler it finds, passes on to it the
// errors it does not handle itself, and puts it back at its quit, before it closes them and
// reads the last errors there. A handler set after SDL's would be gone by then.
void IgnoreRequestErrors() {
  static bool done = false;
  const char* x11 = std::getenv("DISPLAY");
  if (done || x11 == nullptr || *x11 == '\0') return;
  done = true;
  auto set_error_handler = reinterpret_cast<XSetErrorHandlerCall>(XlibFunction("XSetErrorHandler"));
  if (set_error_handler != nullptr) set_error_handler(&IgnoreRequestError);
}

class Window;
// The one window of the run, for the handler of a lost display.
Window* the_window = nullptr;

class Window final : public DisplayBackEnd, public FrontEnd {
 public:
  explicit Window(std::function<void()> bell);
  ~Window() override;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // False when the window could not be made.
  bool Made() const { return renderer_ != nullptr; }

  // The front end: the events are served on this thread until the program has ended.
  DisplayBackEnd& Display() override { return *this; }
  void Serve() override;
  void ProgramDone() override {
    program_done_ = true;
    Notify(ProgramDoneEvent);
  }

  // The program thread's side.
  bool Open() override { return renderer_ != nullptr; }
  void ScreenChanged() override;
  void Bell() override {
    if (bell_) bell_();
  }
  void Restore() override { Notify(RestoreEvent); }

 private:
  enum : Sint32 { RedrawEvent, RestoreEvent, ProgramDoneEvent };

  bool Notify(Sint32 code);
  void Handle(const SDL_Event& event);
  void HandleKeyDown(const SDL_KeyboardEvent& event);
  void DropTextOfKeyDown();
  void ToggleFullScreen();
  void TakePicture();
  SDL_Texture* SharpPicture(const SDL_Rect& target);
  void Present();
  int WaitTimeoutMs(Clock::time_point now) const;
  void WatchForLostDisplay();
  static int DisplayLost(void* display);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* texture_ = nullptr;  // the screen, one texel a pixel
  // The screen scaled up by whole numbers, x and y apart, to fit the picture's place; scaled
  // smoothly from there to the window. Made again when its size changes.
  SDL_Texture* sharp_ = nullptr;
  int sharp_x_ = 0;  // its width and height
  int sharp_y_ = 0;
  bool sharp_stale_ = true;  // sharp_ does not hold the texture's picture yet
  Uint32 user_event_ = 0;

  std::atomic<bool> redraw_pending_{false};
  std::atomic<bool> program_done_{false};
  std::atomic<bool> display_lost_{false};
  std::thread::id event_thread_ = std::this_thread::get_id();

  // Event thread only.
  std::array<Uint32, ScreenWidth * ScreenHeight> picture_{};  // the screen as ARGB
  bool picture_changed_ = false;  // the texture holds a picture not yet presented
  bool window_changed_ = false;   // the window needs drawing again (exposed, resized)
  Clock::duration frame_interval_;
  Clock::time_point next_present_{};
  std::function<void()> bell_;  // what rings the bell, wired in by the caller
};

Window::Window(std::function<void()> bell) : bell_(std::move(bell)) {
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  SDL_SetHint(SDL_HINT_APP_NAME, "Quennick");
  // The software renderer draws the small picture cheaply and starts no driver threads; a user
  // may still choose another through SDL_RENDER_DRIVER.
  SDL_SetHintWithPriority(SDL_HINT_RENDER_DRIVER, "software", SDL_HINT_DEFAULT);
  // Drawn straight into the window's shared-memory picture: without this SDL would first try an
  // OpenGL context, which loads a GL driver and its threads for nothing.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_DEFAULT);
  IgnoreRequestErrors();
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fputs(FormatText(text::NoWindow, {{"reason", SDL_GetError()}}).c_str(), stderr);
    return;
  }
  user_event_ = SDL_RegisterEvents(1);

  // The largest whole multiple of 640 x 480 that the desktop has room for.
  int scale = 1;
  SDL_Rect usable;
  if (SDL_GetDisplayUsableBounds(0, &usable) == 0) {
    scale = std::max(1, std::min(usable.w / 640, usable.h / 480));
  }
  window_ = SDL_CreateWindow(ProgramName.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             640 * scale, 480 * scale, SDL_WINDOW_RESIZABLE);
  if (window_ != nullptr) renderer_ = SDL_CreateRenderer(window_, -1, 0);
  if (renderer_ != nullptr) {
    texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING,
                                 ScreenWidth, ScreenHeight);
  }
  if (texture_ == nullptr) {
    std::fputs(FormatText(text::NoWindow, {{"reason", SDL_GetError()}}).c_str(), stderr);
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    return;
  }
  SDL_SetTextureScaleMode(texture_, SDL_ScaleModeNearest);
  SDL_SetWindowMinimumSize(window_, 320, 240);

  SDL_DisplayMode mode;
  int refresh_hz = FallbackRefreshHz;
  if (SDL_GetCurrentDisplayMode(std::max(0, SDL_GetWindowDisplayIndex(window_)), &mode) == 0 &&
      mode.refresh_rate > 0) {
    refresh_hz = mode.refresh_rate;
  }
  frame_interval_ =
      std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)) / refresh_hz;
  picture_.fill(0xFF000000u | Palette[0]);
  window_changed_ = true;
  SDL_StartTextInput();
  WatchForLostDisplay();
}

// When the X server goes away, Xlib's own handler calls exit() while the program thread still
// waits, and the process hangs in the static destructors. Ours ends the program instead.
void Window::WatchForLostDisplay() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr || std::string_view(driver) != "x11") return;
  auto set_handler = reinterpret_cast<XSetIOErrorHandlerCall>(XlibFunction("XSetIOErrorHandler"));
  if (set_handler == nullptr) return;
  the_window = this;
  set_handler(&Window::DisplayLost);
}

// Xlib ends the process if this returns, so it never does. On the event thread it lets the
// program end through its ending path (with no display, nothing more is drawn) and exits with
// status 0; on the program thread, caught in a wake-up of the event loop, it waits
// for the event thread to do that.
int Window::DisplayLost(void*) {
  if (the_window == nullptr) {
    std::fflush(nullptr);
    std::_Exit(0);  // lost while closing, after the program has ended
  }
  Window& window = *the_window;
  bool first = !window.display_lost_.exchange(true);
  if (first && std::this_thread::get_id() == window.event_thread_) {
    RequestEnd();
    Clock::time_point give_up = Clock::now() + std::chrono::seconds(5);
    while (!window.program_done_ && Clock::now() < give_up) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::fflush(nullptr);
    std::_Exit(0);
  }
  for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
}

Window::~Window() {
  the_window = nullptr;
  if (sharp_ != nullptr) SDL_DestroyTexture(sharp_);
  if (texture_ != nullptr) SDL_DestroyTexture(texture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
  SDL_Quit();
}

bool Window::Notify(Sint32 code) {
  if (display_lost_) return false;
  if (user_event_ == 0 || user_event_ == static_cast<Uint32>(-1)) return false;
  SDL_Event event{};
  event.type = user_event_;
  event.user.code = code;
  return SDL_PushEvent(&event) == 1;
}

void Window::ScreenChanged() {
  // One redraw event at a time: the event thread takes all damage so far when it handles it.
  if (!redraw_pending_.exchange(true) && !Notify(RedrawEvent)) redraw_pending_ = false;
}

void Window::Serve() {
  while (!program_done_) {
    Clock::time_point now = Clock::now();
    if ((picture_changed_ || window_changed_) && now >= next_present_) {
      Present();
      continue;
    }
    SDL_Event event;
    int timeout_ms = WaitTimeoutMs(now);
    int got = timeout_ms < 0 ? SDL_WaitEvent(&event) : SDL_WaitEventTimeout(&event, timeout_ms);
    if (got == 0) continue;
    Handle(event);
    while (SDL_PollEvent(&event) == 1) Handle(event);
  }
}

// How long the loop may sleep: until the next frame when a picture waits, for ever otherwise
// (-1).
int Window::WaitTimeoutMs(Clock::time_point now) const {
  std::vector<Clock::time_point> wake_at;
  if (picture_changed_ || window_changed_) wake_at.push_back(next_present_);
  if (wake_at.empty()) return -1;
  auto wait = *std::min_element(wake_at.begin(), wake_at.end()) - now;
  auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
  return static_cast<int>(std::clamp<decltype(ms)>(ms, 1, 1000));
}

void Window::Handle(const SDL_Event& event) {
  if (event.type == user_event_) {
    switch (event.user.code) {
      case RedrawEvent:
        TakePicture();
        break;
      case RestoreEvent:
        SDL_HideWindow(window_);
        break;
      default:
        break;
    }
    return;
  }
  switch (event.type) {
    case SDL_KEYDOWN:
      HandleKeyDown(event.key);
      break;
    case SDL_TEXTINPUT:
      for (Key key : TextKeys(event.text.text)) KeyDown(key);
      break;
    case SDL_QUIT:
      RequestEnd();
      break;
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
      sharp_stale_ = true;
      window_changed_ = true;
      break;
    case SDL_WINDOWEVENT:
      switch (event.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
          RequestEnd();
          break;
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
          window_changed_ = true;
          break;
        default:
          break;
      }
      break;
    default:
      break;
  }
}

void Window::HandleKeyDown(const SDL_KeyboardEvent& event) {
  KeyDownEffect effect = MapKeyDown(HostKeyOf(event.keysym), ModifiersOf(event.keysym.mod));
  if (effect.kind == KeyDownEffect::Kind::Text) return;  // its text event brings the character
  DropTextOfKeyDown();
  if (effect.kind == KeyDownEffect::Kind::ToggleFullScreen) {
    if (event.repeat == 0) ToggleFullScreen();
  } else if (effect.kind == KeyDownEffect::Kind::Deliver) {
    KeyDown(effect.key);
  }
}

// A key-down and the text it types are queued together, the text right after it; a key that
// delivers its own key value (Alt+A) must not also deliver its text ("a").
void Window::DropTextOfKeyDown() {
  SDL_Event next;
  if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 &&
      next.type == SDL_TEXTINPUT) {
    SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
  }
}

void Window::ToggleFullScreen() {
  bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
  window_changed_ = true;
}

// Copies what changed on the screen into the texture; the picture counts as changed only where
// a pixel's colour did.
void Window::TakePicture() {
  redraw_pending_ = false;
  PixelRect damage;
  bool changed = false;
  TakeScreen([&](const ScreenView& view) {
    damage = view.damage;
    for (int y = damage.y0; y < damage.y1; ++y) {
      for (int x = damage.x0; x < damage.x1; ++x) {
        Uint32 argb = 0xFF000000u | Palette[view.Pixel(x, y) & 0x0F];
        Uint32& shown = picture_[y * ScreenWidth + x];
        changed = changed || shown != argb;
        shown = argb;
      }
    }
  });
  if (!changed) return;
  SDL_Rect rect{damage.x0, damage.y0, damage.x1 - damage.x0, damage.y1 - damage.y0};
  SDL_UpdateTexture(texture_, &rect, &picture_[damage.y0 * ScreenWidth + damage.x0],
                    ScreenWidth * static_cast<int>(sizeof(Uint32)));
  picture_changed_ = true;
  sharp_stale_ = true;
}

// The size in one direction of the sharp picture for a picture `target` pixels long of a screen
// `screen` pixels long: the largest whole multiple that fits (at least 1). Where that is 1 and
// the picture is larger, the picture's own length, reached by nearest sampling: a smooth step
// from one screen pixel to less than two picture pixels would leave a one-pixel line with no
// picture pixel of its full colour.
int SharpLength(int screen, int target) {
  int multiple = target / screen;
  if (multiple == 1 && target > screen) return target;
  return screen * std::max(1, multiple);
}

// The screen at the largest whole multiples of 640 and 200 that fit `target`, by nearest
// sampling: every screen row becomes the same number of rows, so that the smooth step to the
// window's size blends at most the one row where two meet, and a line keeps at least one row
// of its full colour (see SharpLength for pictures less than twice the screen). The plain
// texture where the renderer cannot draw into a texture.
SDL_Texture* Window::SharpPicture(const SDL_Rect& target) {
  int width = SharpLength(ScreenWidth, target.w);
  int height = SharpLength(ScreenHeight, target.h);
  if (sharp_ == nullptr || width != sharp_x_ || height != sharp_y_) {
    if (sharp_ != nullptr) SDL_DestroyTexture(sharp_);
    sharp_ = nullptr;
    if (SDL_RenderTargetSupported(renderer_) == SDL_TRUE) {
      sharp_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_TARGET,
                                 width, height);
    }
    if (sharp_ == nullptr) return texture_;
    SDL_SetTextureScaleMode(sharp_, SDL_ScaleModeLinear);
    sharp_x_ = width;
    sharp_y_ = height;
    sharp_stale_ = true;
  }
  if (sharp_stale_) {
    if (SDL_SetRenderTarget(renderer_, sharp_) != 0) return texture_;
    SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
    SDL_SetRenderTarget(renderer_, nullptr);
    sharp_stale_ = false;
  }
  return sharp_;
}

void Window::Present() {
  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  // Full screen that no window manager carried out, and its undoing, leave the window as it
  // was, yet SDL draws for the display's size from then on and the window shows only the top
  // left of that: keep the picture in what is shown.
  int shown_width = 0;
  int shown_height = 0;
  if (XWindowSize(window_, shown_width, shown_height)) {
    width = std::min(width, shown_width);
    height = std::min(height, shown_height);
  }
  SDL_Rect target = PictureRect(width, height);
  SDL_Texture* picture = SharpPicture(target);
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, picture, nullptr, &target);
  SDL_RenderPresent(renderer_);
  picture_changed_ = false;
  window_changed_ = false;
  next_present_ = Clock::now() + frame_interval_;
}

}  // namespace

bool WindowAvailable() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) return false;
  // Kept initialised for the window that follows: closing the connection here would be an
  // X server's last client leaving, and a server that resets then refuses the next one.
  IgnoreRequestErrors();
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  // A window on SDL's offscreen or dummy driver is one nobody can see.
  const char* name = SDL_GetCurrentVideoDriver();
  std::string_view driver = name != nullptr ? name : "";
  if (driver == "offscreen" || driver == "dummy") {
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return false;
  }
  return true;
}

std::unique_ptr<FrontEnd> OpenWindow(std::function<void()> bell) {
  auto window = std::make_unique<Window>(std::move(bell));
  if (!window->Made()) return nullptr;
  return window;
}

}  // namespace quennick
