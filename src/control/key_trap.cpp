#include "control/key_trap.h"

#include <array>
#include <cstdint>

#include "control/errors.h"
#include "control/private/key_trap_step.h"

namespace quennick {
namespace {

constexpr std::uint8_t StateMask = 0x03;
constexpr std::uint8_t Pressed = 0x04;

struct KeyTrap {
  // The state and the pressed flag share one word, so that the interception's test of the state
  // and its setting of `pressed` are one step against a disarm on the program thread.
  std::atomic<std::uint8_t> word{0};
  Action action = nullptr;
  bool pending = false;  // program thread only
};

std::array<KeyTrap, 9> traps;  // F2 to F10

// Keys whose action is to be started, oldest first; each at most once. Program thread only.
std::array<int, 9> due_keys{};
int due_count = 0;

KeyTrap& Trap(int key) {
  return traps[key - FirstTrappedKey];
}

KeyState StateOf(const KeyTrap& trap) {
  return static_cast<KeyState>(trap.word.load(std::memory_order_acquire) & StateMask);
}

// Changes the state and keeps the pressed flag as it is.
void SetState(KeyTrap& trap, KeyState state) {
  std::uint8_t old = trap.word.load(std::memory_order_relaxed);
  while (!trap.word.compare_exchange_weak(
      old, static_cast<std::uint8_t>((old & Pressed) | static_cast<std::uint8_t>(state)),
      std::memory_order_acq_rel)) {
  }
}

bool IsDue(int key) {
  for (int i = 0; i < due_count; ++i) {
    if (due_keys[i] == key) return true;
  }
  return false;
}

void AppendDue(int key) {
  if (IsDue(key)) return;
  due_keys[due_count++] = key;
  detail::keys_seen.store(true, std::memory_order_relaxed);
}

void RemoveDue(int key) {
  int kept = 0;
  for (int i = 0; i < due_count; ++i) {
    if (due_keys[i] != key) due_keys[kept++] = due_keys[i];
  }
  due_count = kept;
}

detail::TrapStep StepOf(int key, KeyState state) {
  const KeyTrap& trap = Trap(key);
  return {
      .state = state, .pending = trap.pending, .bound = trap.action != nullptr, .due = IsDue(key)};
}

// Takes one key through one event of the step: the state into the shared word, the rest into
// the program thread's records.
void Apply(int key, detail::TrapEvent event, KeyState state) {
  KeyTrap& trap = Trap(key);
  detail::TrapStep from = StepOf(key, state);
  detail::TrapStep to = detail::NextTrap(from, event);
  if (event == detail::TrapEvent::Disarm || event == detail::TrapEvent::Reset) {
    // A press that is waiting is lost with the disarm.
    trap.word.store(static_cast<std::uint8_t>(to.state), std::memory_order_release);
  } else if (to.state != from.state) {
    SetState(trap, to.state);
  }
  trap.pending = to.pending;
  if (to.due && !from.due) AppendDue(key);
  if (!to.due && from.due) RemoveDue(key);
}

void Apply(int key, detail::TrapEvent event) {
  Apply(key, event, StateOf(Trap(key)));
}

// Turns the presses since the last check point into pending keys, F2 to F10 in order.
void TakePresses() {
  for (int key = FirstTrappedKey; key <= LastTrappedKey; ++key) {
    std::uint8_t old =
        Trap(key).word.fetch_and(static_cast<std::uint8_t>(~Pressed), std::memory_order_acq_rel);
    if ((old & Pressed) != 0) {
      Apply(key, detail::TrapEvent::Press, static_cast<KeyState>(old & StateMask));
    }
  }
}

}  // namespace

void ResetKeyTraps() {
  for (int key = FirstTrappedKey; key <= LastTrappedKey; ++key) {
    Apply(key, detail::TrapEvent::Reset);
    Trap(key).action = nullptr;
  }
  due_count = 0;
  detail::keys_seen.store(false, std::memory_order_release);
}

void detail::CheckKeysSlowly() {
  if (keys_seen.exchange(false, std::memory_order_acq_rel)) TakePresses();
  if (due_count > 0) keys_seen.store(true, std::memory_order_relaxed);
  if (HandlerActive() || due_count == 0) return;
  // keys_seen stays set even when nothing more is due: clearing it here could hide a key-down
  // that arrived after the exchange above, and a needless look costs only one slow pass.
  int key = due_keys[0];
  Action action = Trap(key).action;
  Apply(key, TrapEvent::Start);
  action();
  Apply(key, TrapEvent::Return);
}

void ArmKey(int key) {
  Apply(key, detail::TrapEvent::Arm);
}

void DisarmKey(int key) {
  Apply(key, detail::TrapEvent::Disarm);
}

void BindKey(int key, Action action) {
  Trap(key).action = action;
  Apply(key, detail::TrapEvent::Bind);
}

void EnableKeys() {
  for (int key = FirstTrappedKey; key <= LastTrappedKey; ++key) {
    CheckKeys();
    ArmKey(key);
  }
}

void DisableKeys() {
  for (int key = FirstTrappedKey; key <= LastTrappedKey; ++key) {
    CheckKeys();
    DisarmKey(key);
  }
}

bool InterceptKey(Key key) {
  int number = FunctionKeyNumber(key);
  if (number < FirstTrappedKey || number > LastTrappedKey) return false;
  KeyTrap& trap = Trap(number);
  std::uint8_t old = trap.word.load(std::memory_order_acquire);
  do {
    if ((old & StateMask) == static_cast<std::uint8_t>(KeyState::Off)) return false;
  } while (!trap.word.compare_exchange_weak(old, static_cast<std::uint8_t>(old | Pressed),
                                            std::memory_order_acq_rel));
  detail::keys_seen.store(true, std::memory_order_release);
  return true;
}

bool KeysSeen() {
  return detail::keys_seen.load(std::memory_order_acquire);
}

KeyState KeyStateOf(int key) {
  return StateOf(Trap(key));
}

}  // namespace quennick
