#include "control/key_trap.h"

#include <array>
#include <cstdint>

#include "control/errors.h"

namespace quennick {
namespace {

constexpr std::uint8_t kStateMask = 0x03;
constexpr std::uint8_t kPressed = 0x04;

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
  return traps[key - kFirstTrappedKey];
}

KeyState StateOf(const KeyTrap& trap) {
  return static_cast<KeyState>(trap.word.load(std::memory_order_acquire) & kStateMask);
}

// Changes the state and keeps the pressed flag as it is.
void SetState(KeyTrap& trap, KeyState state) {
  std::uint8_t old = trap.word.load(std::memory_order_relaxed);
  while (!trap.word.compare_exchange_weak(
      old, static_cast<std::uint8_t>((old & kPressed) | static_cast<std::uint8_t>(state)),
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

int TakeFirstDue() {
  int key = due_keys[0];
  for (int i = 1; i < due_count; ++i) due_keys[i - 1] = due_keys[i];
  --due_count;
  return key;
}

// Turns the presses since the last check point into pending keys, F2 to F10 in order.
void TakePresses() {
  for (int key = kFirstTrappedKey; key <= kLastTrappedKey; ++key) {
    KeyTrap& trap = Trap(key);
    std::uint8_t old =
        trap.word.fetch_and(static_cast<std::uint8_t>(~kPressed), std::memory_order_acq_rel);
    if ((old & kPressed) == 0) continue;
    auto state = static_cast<KeyState>(old & kStateMask);
    if (state == KeyState::Off || trap.pending) continue;
    trap.pending = true;
    if (state == KeyState::Armed && trap.action != nullptr) AppendDue(key);
  }
}

}  // namespace

void ResetKeyTraps() {
  for (KeyTrap& trap : traps) {
    trap.word.store(0, std::memory_order_release);
    trap.action = nullptr;
    trap.pending = false;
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
  int key = TakeFirstDue();
  KeyTrap& trap = Trap(key);
  trap.pending = false;
  SetState(trap, KeyState::Held);
  trap.action();
  if (StateOf(trap) == KeyState::Held) {
    SetState(trap, KeyState::Armed);
    if (trap.pending) AppendDue(key);
  }
}

void ArmKey(int key) {
  KeyTrap& trap = Trap(key);
  KeyState from = StateOf(trap);
  if (from == KeyState::Armed) return;
  SetState(trap, KeyState::Armed);
  if (from == KeyState::Held && trap.pending && trap.action != nullptr) AppendDue(key);
}

void DisarmKey(int key) {
  KeyTrap& trap = Trap(key);
  trap.word.store(static_cast<std::uint8_t>(KeyState::Off), std::memory_order_release);
  trap.pending = false;
  RemoveDue(key);
}

void BindKey(int key, Action action) {
  KeyTrap& trap = Trap(key);
  trap.action = action;
  if (StateOf(trap) == KeyState::Armed && trap.pending && !IsDue(key)) AppendDue(key);
}

void EnableKeys() {
  for (int key = kFirstTrappedKey; key <= kLastTrappedKey; ++key) {
    CheckKeys();
    ArmKey(key);
  }
}

void DisableKeys() {
  for (int key = kFirstTrappedKey; key <= kLastTrappedKey; ++key) {
    CheckKeys();
    DisarmKey(key);
  }
}

bool InterceptKey(Key key) {
  int number = FunctionKeyNumber(key);
  if (number < kFirstTrappedKey || number > kLastTrappedKey) return false;
  KeyTrap& trap = Trap(number);
  std::uint8_t old = trap.word.load(std::memory_order_acquire);
  do {
    if ((old & kStateMask) == static_cast<std::uint8_t>(KeyState::Off)) return false;
  } while (!trap.word.compare_exchange_weak(old, static_cast<std::uint8_t>(old | kPressed),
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
