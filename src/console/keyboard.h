#pragma once
// The type-ahead queue: key presses that the interception let through, oldest first.
// The program thread takes them; every wait blocks on the queue, none spins.
#include <chrono>
#include <functional>

#include "control/key.h"

namespace quennick {

// Waits for the next key and removes it. Ends the program when an end is requested.
Key WaitKey();

// Waits until a key is queued or an intercepted function key has gone down (it returns at once
// if either is already so). Ends the program when an end is requested. Callers run a check point
// between two waits, since only a check point clears the sign of a pressed function key.
void WaitForInput();

// Makes a WaitForInput return although no key came, once: a device has news for the screen,
// which the program thread shows before it waits again. From any thread.
void WakeForNews();

// Waits until `deadline` or until a Ctrl+Break or Ctrl+C is queued; true in the latter case.
// Ends the program when an end is requested. For waits on a device, which watch only for these;
// it does not count as the program waiting for a key.
bool WaitForBreak(std::chrono::steady_clock::time_point deadline);

// Runs `work` on a thread of its own while the program thread waits for it, as WaitForBreak
// waits: true once it has finished, false as soon as a Ctrl+Break or Ctrl+C is queued. Ends the
// program when an end is requested meanwhile. A work left unfinished runs on unwatched, so it
// must own everything it uses. std::system_error when no thread can be had.
bool RunBreakable(std::function<void()> work);

// Throws away every waiting key.
void DiscardKeys();

// True once RequestEnd has been called: the program is ending at the request of the window or
// a signal.
bool EndRequested();

// For the ending's own last sends: empties the queue, forgets the end request that started the
// ending and ignores every later one until ResetKeyboard. One close of the window or one
// hang-up of the terminal may arrive as two requests; the second must not cut the modem's last
// lines short. EndWaitsNow still ends the waits.
void HoldEndRequests();
void EndWaitsNow();

}  // namespace quennick
