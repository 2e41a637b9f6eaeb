// Quennick: picks the front end and runs the program.
#include <cstdio>

#include "console/display.h"
#include "console/sdl/window.h"
#include "console/terminal/terminal.h"
#include "control/startup.h"

namespace {

// With neither a display server nor a terminal there is nothing to show the screen on.
class NoDisplay : public quennick::DisplayBackEnd {
 public:
  bool Open() override {
    if (!said_) {
      std::fputs("quennick: no display server and no terminal to show the screen on\n", stderr);
      said_ = true;
    }
    return false;
  }

 private:
  bool said_ = false;
};

}  // namespace

int main() {
  if (quennick::WindowAvailable()) return quennick::RunInWindow();
  if (quennick::TerminalAvailable()) return quennick::RunInTerminal();
  NoDisplay none;
  quennick::UseDisplay(&none);
  return quennick::RunProgram();
}
