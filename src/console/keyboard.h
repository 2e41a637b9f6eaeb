#pragma once
// The type-ahead queue: key presses that the interception let through, oldest first.
// The program thread takes them; every wait blocks on the queue, none spins.
#include <chrono>
#include <optional>

#include "console/key.h"

namespace quennick {

// The oldest waiting key, removed from the queue; nothing when none waits. Never blocks.
std::optional<Key> TakeKey();

// Waits for the next key and removes it. Ends the program when an end is requested.
Key WaitKey();

// Waits until a key is queued or an intercepted function key has gone down (it returns at once
// if either is already so). Ends the program when an end is requested. Callers run a check point
// between two waits, since only a check point clears the sign of a pressed function key.
void WaitForInput();

// Waits until `deadline` or until a Ctrl+Break or Ctrl+C is queued; true in the latter case.
// Ends the program when an end is requested. For waits on a device, which watch only for these;
// it does not count as the program waiting for a key.
bool WaitForBreak(std::chrono::steady_clock::time_point deadline);

// Throws away every waiting key.
void DiscardKeys();

// True once RequestEnd has been called.
bool EndRequested();

// Empties the queue and forgets an end request: a fresh keyboard for a new run of the program.
void ResetKeyboard();

// For tests: waits until the program thread is blocked in one of the waits above with no key
// queued and no function key pressed. False when that does not happen within `timeout`.
bool WaitUntilProgramWaits(std::chrono::milliseconds timeout);

// Wakes the waits above so that they look again; used by the interception.
void WakeKeyWaiters();

}  // namespace quennick
