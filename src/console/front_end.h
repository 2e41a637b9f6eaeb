#pragma once
// A front end: the device that shows the screen and delivers the keys, served on the thread that
// created it while the program runs on a thread of its own. Wired in by platform.cpp.
#include <string>

#include "console/display.h"

namespace quennick {

class FrontEnd {
 public:
  virtual ~FrontEnd() = default;
  // The back end that the console draws on and rings the bell through, for as long as this
  // front end lives.
  virtual DisplayBackEnd& Display() = 0;
  // Serves the device on the creating thread until ProgramDone has been called.
  virtual void Serve() = 0;
  // Called on the program thread once the program has ended and restored the display; Serve
  // returns soon after.
  virtual void ProgramDone() = 0;
  // After Serve: why the user ended the program before the screen could ever be shown (a
  // terminal too small to show it), in a phrase; empty when it was shown.
  virtual std::string NeverShown() const { return {}; }
};

}  // namespace quennick
