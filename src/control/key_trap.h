#pragma once
// Function-key trapping: F2 to F10, armed, are taken at the moment they go down and start their
// action at the next check point, as a subroutine nested inside CheckKeys.
#include <atomic>

#include "control/key.h"

namespace quennick {

using Action = void (*)();

enum class KeyState : unsigned char { Off = 0, Armed = 1, Held = 2 };

constexpr int FirstTrappedKey = 2;  // F2
constexpr int LastTrappedKey = 10;  // F10

// Resets all nine keys: Off, unbound, neither pressed nor pending; nothing due.
void ResetKeyTraps();

void EnableKeys();     // arms F2 to F10 in order, a check point before each
void DisableKeys();    // disarms F2 to F10 in order, a check point before each
void ArmKey(int key);  // key: 2 to 10 for F2 to F10
void DisarmKey(int key);
void BindKey(int key, Action action);  // action: not nullptr

namespace detail {
// Set by the interception when it consumes a key-down, and kept set by the program thread while
// an action is due, so that a check point with nothing to do costs this one load.
inline std::atomic<bool> keys_seen{false};
void CheckKeysSlowly();
}  // namespace detail

// The check point: may start one due action and returns when it has returned.
inline void CheckKeys() {
  if (detail::keys_seen.load(std::memory_order_relaxed)) [[unlikely]]
    detail::CheckKeysSlowly();
}

// The interception, run on the input thread at the key-down: true when the key was consumed.
bool InterceptKey(Key key);

// True when an intercepted key has gone down, or an action is due, since a check point looked.
bool KeysSeen();

}  // namespace quennick
