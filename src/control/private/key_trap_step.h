#pragma once
// The key trap's program-thread transitions as one pure step, and the hook its tests read a
// key's state through. Private to control/ and its tests.
#include "control/key_trap.h"

namespace quennick::detail {

// What the program thread knows of one key. `due` is true while the key is in due_keys, which
// only ever holds keys that are Armed, pending and bound.
struct TrapStep {
  KeyState state = KeyState::Off;
  bool pending = false;
  bool bound = false;
  bool due = false;
  bool operator==(const TrapStep&) const = default;
};

enum class TrapEvent {
  Arm,     // ArmKey
  Disarm,  // DisarmKey; the interception's pressed flag is cleared with it
  Bind,    // BindKey with an action
  Press,   // a check point takes a press that the interception recorded
  Start,   // a check point takes the key out of due_keys and runs its action
  Return,  // the key's action has returned
  Reset,   // StartUp's reset
};

// The key's state after `event`. Events that do not apply in a state change nothing.
constexpr TrapStep NextTrap(TrapStep key, TrapEvent event) {
  switch (event) {
    case TrapEvent::Arm:
      if (key.state == KeyState::Armed) return key;
      // A press remembered while the action ran becomes due again once the key is armed.
      key.due = key.state == KeyState::Held && key.pending && key.bound;
      key.state = KeyState::Armed;
      return key;
    case TrapEvent::Disarm:
      return {.state = KeyState::Off, .pending = false, .bound = key.bound, .due = false};
    case TrapEvent::Bind:
      key.bound = true;
      // Pressed after it was armed but before it was bound: delivered now.
      if (key.state == KeyState::Armed && key.pending) key.due = true;
      return key;
    case TrapEvent::Press:
      if (key.state == KeyState::Off || key.pending) return key;
      key.pending = true;
      key.due = key.state == KeyState::Armed && key.bound;
      return key;
    case TrapEvent::Start:
      if (!key.due) return key;
      return {.state = KeyState::Held, .pending = false, .bound = key.bound, .due = false};
    case TrapEvent::Return:
      if (key.state != KeyState::Held) return key;  // the action disarmed it
      key.state = KeyState::Armed;
      key.due = key.pending && key.bound;
      return key;
    case TrapEvent::Reset:
      return {};
  }
  return key;
}

}  // namespace quennick::detail

namespace quennick {

// For tests: the state of one key (2 to 10 for F2 to F10).
KeyState KeyStateOf(int key);

}  // namespace quennick
