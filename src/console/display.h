#pragma once
// The seam between the console and the device that shows the screen, delivers the keys and
// sounds the bell. One back end is wired in at start; its default methods do nothing.
#include "control/key.h"

namespace quennick {

class DisplayBackEnd {
 public:
  virtual ~DisplayBackEnd() = default;
  // First InitScreen: take over the display. False when the 640 x 200 screen cannot be shown.
  virtual bool Open() { return true; }
  // The screen model has new damage (see screen.h). Called on the program thread after each
  // console operation; it must only note the change and return at once.
  virtual void ScreenChanged() {}
  // A short beep for a refused editing key.
  virtual void Bell() {}
  // RestoreScreen: give the display back as it was found. Called on the program thread.
  virtual void Restore() {}
};

// Wires in the back end used from now on (not owned; nullptr for the null back end). Defined in
// display.cpp, which keeps the back end; KeyDown and RequestEnd in keyboard.cpp, which keeps the
// type-ahead queue.
void UseDisplay(DisplayBackEnd* back_end);

// Input side, called by a front end on its own thread at the moment a key goes down: the key is
// offered to the function-key interception and, unless consumed there, joins the type-ahead queue.
void KeyDown(Key key);

// Asks the program to end through its ending path (the window was closed, a signal came). The
// program ends at its next wait; callable from any thread, but not from a signal handler.
void RequestEnd();

}  // namespace quennick
