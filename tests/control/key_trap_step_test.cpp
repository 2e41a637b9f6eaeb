// The key trap's program-thread step: a few named rules, then every state against every event.
#include "control/private/key_trap_step.h"

#include <gtest/gtest.h>

#include <ostream>

namespace quennick::detail {

// Stands outside the unnamed namespace because GoogleTest finds a printer by argument-dependent
// lookup, which does not look into an unnamed namespace. ArmedDue prints as {Armed pending bound
// due}.
std::ostream& operator<<(std::ostream& out, const TrapStep& key) {
  // Indexed by the enum's value, so the names must keep the order of KeyState.
  const char* states[] = {"Off", "Armed", "Held"};
  return out << "{" << states[static_cast<int>(key.state)] << (key.pending ? " pending" : "")
             << (key.bound ? " bound" : "") << (key.due ? " due" : "") << "}";
}

namespace {

using enum TrapEvent;
constexpr KeyState Off = KeyState::Off, Armed = KeyState::Armed, Held = KeyState::Held;

// The reachable states: Off keys have nothing pending; a due key is Armed, pending and bound;
// an Armed key that is pending and bound is due; a Held key is bound.
constexpr TrapStep OffFree{Off, false, false, false};
// The three flags are pending, bound and due, in that order. An action can be bound while the key
// is off, and it waits there for Arm.
constexpr TrapStep OffBound{Off, false, true, false};
constexpr TrapStep ArmedFree{Armed, false, false, false};
constexpr TrapStep ArmedBound{Armed, false, true, false};
constexpr TrapStep ArmedPending{Armed, true, false, false};  // pressed before it was bound
constexpr TrapStep ArmedDue{Armed, true, true, true};
// The action is running and no new press has come since it started.
constexpr TrapStep HeldQuiet{Held, false, true, false};
constexpr TrapStep HeldPending{Held, true, true, false};  // pressed while its action runs

// Pending is a flag and not a count, so a second press finds nothing left to change.
TEST(KeyTrapStep, APressOfAnArmedBoundKeyMakesItDueOnce) {
  TrapStep key = NextTrap(ArmedBound, Press);
  EXPECT_EQ(key, ArmedDue);
  EXPECT_EQ(NextTrap(key, Press), ArmedDue);  // several presses count as one
}

// The press is kept as ArmedPending, which is not due because there is no action to start; Bind
// supplies the last condition.
TEST(KeyTrapStep, AKeyPressedBeforeItsBindingIsDeliveredWhenBound) {
  EXPECT_EQ(NextTrap(NextTrap(ArmedFree, Press), Bind), ArmedDue);
}

// Start clears both pending and due, so a press that follows is a new one. Held keeps it from
// becoming due until Return arms the key again.
TEST(KeyTrapStep, APressDuringItsOwnActionRunsItOnceMoreAfterwards) {
  TrapStep key = NextTrap(ArmedDue, Start);
  EXPECT_EQ(key, HeldQuiet);
  key = NextTrap(key, Press);
  EXPECT_FALSE(key.due);  // not started while it is held
  EXPECT_EQ(NextTrap(key, Return), ArmedDue);
}

// Disarm clears the press but keeps the binding, so Arm alone leads to ArmedBound without another
// Bind.
TEST(KeyTrapStep, ADisarmDropsThePressForGood) {
  TrapStep key = NextTrap(ArmedDue, Disarm);
  EXPECT_EQ(key, OffBound);
  EXPECT_EQ(NextTrap(key, Press), OffBound);
  EXPECT_EQ(NextTrap(key, Arm), ArmedBound);  // nothing remembered to start
}

// Return arms a key again only if it is still Held. Were it to arm any key, an action could not
// switch its own key off.
TEST(KeyTrapStep, AnActionThatDisarmedItsKeyLeavesItOffOnReturn) {
  EXPECT_EQ(NextTrap(NextTrap(NextTrap(ArmedDue, Start), Disarm), Return), OffBound);
}

// One transition of the full table. Three patterns help when changing it: Start alters only
// ArmedDue, Return alters only the two Held states, and Reset leads to OffFree from everywhere.
// Arm also releases a Held key while its action runs, so HeldPending becomes ArmedDue at once.
struct Row {
  TrapStep from;
  TrapEvent event;
  TrapStep to;
};

std::ostream& operator<<(std::ostream& out, const Row& row) {
  // Also indexed by value, so a new event needs its name here at the same place as in TrapEvent.
  const char* events[] = {"Arm", "Disarm", "Bind", "Press", "Start", "Return", "Reset"};
  return out << row.from << " " << events[static_cast<int>(row.event)] << " -> " << row.to;
}

// clang-format off
constexpr Row Table[] = {
    {OffFree,      Arm,    ArmedFree},
    {OffFree,      Disarm, OffFree},
    {OffFree,      Bind,   OffBound},
    {OffFree,      Press,  OffFree},
    {OffFree,      Start,  OffFree},
    {OffFree,      Return, OffFree},
    {OffFree,      Reset,  OffFree},

    {OffBound,     Arm,    ArmedBound},
    {OffBound,     Disarm, OffBound},
    {OffBound,     Bind,   OffBound},
    {OffBound,     Press,  OffBound},
    {OffBound,     Start,  OffBound},
    {OffBound,     Return, OffBound},
    {OffBound,     Reset,  OffFree},

    {ArmedFree,    Arm,    ArmedFree},
    {ArmedFree,    Disarm, OffFree},
    {ArmedFree,    Bind,   ArmedBound},
    {ArmedFree,    Press,  ArmedPending},
    {ArmedFree,    Start,  ArmedFree},
    {ArmedFree,    Return, ArmedFree},
    {ArmedFree,    Reset,  OffFree},

    {ArmedBound,   Arm,    ArmedBound},
    {ArmedBound,   Disarm, OffBound},
    {ArmedBound,   Bind,   ArmedBound},
    {ArmedBound,   Press,  ArmedDue},
    {ArmedBound,   Start,  ArmedBound},
    {ArmedBound,   Return, ArmedBound},
    {ArmedBound,   Reset,  OffFree},

    {ArmedPending, Arm,    ArmedPending},
    {ArmedPending, Disarm, OffFree},
    {ArmedPending, Bind,   ArmedDue},
    {ArmedPending, Press,  ArmedPending},
    {ArmedPending, Start,  ArmedPending},
    {ArmedPending, Return, ArmedPending},
    {ArmedPending, Reset,  OffFree},

    {ArmedDue,     Arm,    ArmedDue},
    {ArmedDue,     Disarm, OffBound},
    {ArmedDue,     Bind,   ArmedDue},
    {ArmedDue,     Press,  ArmedDue},
    {ArmedDue,     Start,  HeldQuiet},
    {ArmedDue,     Return, ArmedDue},
    {ArmedDue,     Reset,  OffFree},

    {HeldQuiet,    Arm,    ArmedBound},
    {HeldQuiet,    Disarm, OffBound},
    {HeldQuiet,    Bind,   HeldQuiet},
    {HeldQuiet,    Press,  HeldPending},
    {HeldQuiet,    Start,  HeldQuiet},
    {HeldQuiet,    Return, ArmedBound},
    {HeldQuiet,    Reset,  OffFree},

    {HeldPending,  Arm,    ArmedDue},
    {HeldPending,  Disarm, OffBound},
    {HeldPending,  Bind,   HeldPending},
    {HeldPending,  Press,  HeldPending},
    {HeldPending,  Start,  HeldPending},
    {HeldPending,  Return, ArmedDue},
    {HeldPending,  Reset,  OffFree},
};
// clang-format on

TEST(KeyTrapStep, EveryStateAgainstEveryEvent) {
  // Counts on Reset being the last event: 7 events against 8 states make 56 rows. A new event
  // belongs before Reset, with a row for each state.
  constexpr int Events = static_cast<int>(Reset) + 1;
  static_assert(std::size(Table) == 8 * Events, "eight reachable states, each against every event");
  for (const Row& row : Table) EXPECT_EQ(NextTrap(row.from, row.event), row.to) << row;
}

}  // namespace
}  // namespace quennick::detail
