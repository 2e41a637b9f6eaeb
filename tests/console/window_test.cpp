// The window front end on a private X server.
#include "console/sdl/window.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "console/sdl/x_window.h"

namespace quennick {
namespace {

// Xvfb on a display of its choosing, DISPLAY pointing at it, for the test's life.
class WindowOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    if (system("command -v Xvfb >/dev/null") != 0) {
      if (const char* ci = std::getenv("CI"); ci != nullptr && std::string(ci) == "true") {
        FAIL() << "Xvfb is not installed";
      }
      GTEST_SKIP() << "Xvfb is not installed";
    }
    int pipe_ends[2];
    ASSERT_EQ(pipe(pipe_ends), 0);
    server_ = fork();
    ASSERT_GE(server_, 0);
    if (server_ == 0) {
      // Only the pipe for the display's number stays open in the server: one that held a
      // death test's pipe would keep the test waiting for ever.
      if (dup2(pipe_ends[1], 3) != 3) _exit(127);
      close_range(4, ~0U, 0);
      execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
             "-noreset", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(pipe_ends[1]);
    std::string number;
    char c;
    while (read(pipe_ends[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipe_ends[0]);
    ASSERT_FALSE(number.empty()) << "Xvfb did not start";
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
      if (const char* value = std::getenv(name)) saved_.emplace_back(name, value);
    }
    setenv("DISPLAY", (":" + number).c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
  }
  // The server goes, and the displays of the tests that follow are as they were.
  void TearDown() override {
    if (server_ > 0) {
      kill(server_, SIGTERM);
      waitpid(server_, nullptr, 0);
      unsetenv("DISPLAY");
      for (const auto& [name, value] : saved_) setenv(name.c_str(), value.c_str(), 1);
    }
  }

 private:
  pid_t server_ = -1;
  std::vector<std::pair<std::string, std::string>> saved_;
};

// Xlib's call `name`, from the library that SDL loads, so that the test needs no X headers.
template <typename Call>
Call Xlib(const char* name) {
  return reinterpret_cast<Call>(XlibFunction(name));
}

// The failure seen at the end of a run: SDL's wake-up message, on SDL's second connection, to
// the window just destroyed. Its error comes back only when SDL closes that connection at its
// quit. Here a connection of the test's own makes a request that fails in the same way, and the
// error is read after the window has gone; the process must live on.
TEST_F(WindowOnX, ARequestErrorReadAfterTheWindowHasGoneDoesNotEndTheProgram) {
  EXPECT_EXIT(
      {
        if (!WindowAvailable()) std::_Exit(2);
        std::unique_ptr<FrontEnd> window = OpenWindow({});
        if (window == nullptr) std::_Exit(3);
        auto open = Xlib<void* (*)(const char*)>("XOpenDisplay");
        auto destroy = Xlib<int (*)(void*, unsigned long)>("XDestroyWindow");
        auto flush = Xlib<int (*)(void*)>("XFlush");
        auto sync = Xlib<int (*)(void*, int)>("XSync");
        auto close_display = Xlib<int (*)(void*)>("XCloseDisplay");
        void* display = open(nullptr);
        if (display == nullptr) std::_Exit(4);
        destroy(display, 1);  // no window has that id
        flush(display);
        window->ProgramDone();
        window->Serve();
        window.reset();
        sync(display, 0);
        close_display(display);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace quennick
