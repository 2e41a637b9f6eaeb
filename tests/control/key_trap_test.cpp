/*
 * Drives the key traps through the simulated keyboard and follows where each press ends up. A
 * press of an armed key from F2 to F10 is remembered by the trap, and CheckKeys later starts the
 * bound action; other presses go to the type-ahead queue, where PollKey reads them. Actions write
 * to a shared journal, so nesting shows as the order of its marks. The traps, the queue and the
 * journal outlive a single call, so each test starts from a reset state and arms keys before
 * pressing them.
 */
#include "control/key_trap.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "console/console.h"
#include "console/keyboard.h"
#include "control/private/key_trap_step.h"
#include "support/console_fixture.h"

namespace quennick {
namespace {

using testing::Press;

// What the actions did, in order: "+5" when F5's action starts, "-5" when it returns.
std::vector<std::string> journal;

std::string Mark(char sign, int key) {
  std::string mark(1, sign);
  mark += std::to_string(key);
  return mark;
}

// The key's number is a template argument because an action is called without any. The check point
// between the marks lets another due key start inside this one.
template <int N>
void Record() {
  journal.push_back(Mark('+', N));
  CheckKeys();
  journal.push_back(Mark('-', N));
}

// Like the modem actions: disarms every key as its first step after the entry check point.
template <int N>
void RecordAndDisable() {
  journal.push_back(Mark('+', N));
  CheckKeys();
  // Comes after the check point, so keys already due on entry still get their turn; a press still
  // waiting now is dropped.
  DisableKeys();
  journal.push_back(Mark('-', N));
}

// Index 0 is F2, so the action for a key stands at key - 2.
constexpr Action Recorders[] = {Record<2>, Record<3>, Record<4>, Record<5>, Record<6>,
                                Record<7>, Record<8>, Record<9>, Record<10>};

class KeyTraps : public testing::ConsoleTest {
 protected:
  void SetUp() override {
    ConsoleTest::SetUp();
    // The journal is a global and would otherwise carry marks over from the test before.
    journal.clear();
  }
  // One pass of the idle loop's arming and binding.
  void ArmAndBindAll(const Action* actions = Recorders) {
    EnableKeys();
    for (int key = 2; key <= 10; ++key) BindKey(key, actions[key - 2]);
  }
  using Journal = std::vector<std::string>;
};

TEST_F(KeyTraps, AnArmedPressStartsItsActionOnceAtTheNextCheckPoint) {
  ArmAndBindAll();
  Press(FunctionKey(5));
  Press(FunctionKey(5));  // several presses before a check point count as one
  // An empty poll shows that the trap took the presses instead of the queue.
  EXPECT_EQ(PollKey(), "");
  EXPECT_TRUE(journal.empty());
  CheckKeys();
  EXPECT_EQ(journal, (Journal{"+5", "-5"}));
  CheckKeys();
  EXPECT_EQ(journal.size(), 2u);
  EXPECT_EQ(KeyStateOf(5), KeyState::Armed);
}

TEST_F(KeyTraps, ShiftCtrlAndAltCountAsThePlainKey) {
  ArmAndBindAll();
  for (std::uint8_t first : {scan::ShiftF1, scan::CtrlF1, scan::AltF1}) {
    journal.clear();
    // Each block of codes starts at F1, so adding 4 gives F5: with Shift, 84 + 4 = 88.
    Press(Extended(static_cast<std::uint8_t>(first + 4)));
    CheckKeys();
    EXPECT_EQ(journal, (Journal{"+5", "-5"})) << int(first);
  }
  EXPECT_EQ(PollKey(), "");
}

TEST_F(KeyTraps, OtherKeysAreNeverTrapped) {
  ArmAndBindAll();
  // F1, F11 and F12 lie just outside the trapped range, and the character 5 must not be taken for
  // F5.
  for (Key key : {Char(27), FunctionKey(1), FunctionKey(11), FunctionKey(12), Char('5')}) {
    Press(key);
    EXPECT_EQ(PollKey(), KeyValueText(key));
  }
  CheckKeys();
  EXPECT_TRUE(journal.empty());
}

// Whether a press is trapped is settled when it happens. Arming afterwards does not pull it back
// out of the queue.
TEST_F(KeyTraps, APressWhileOffStaysAKeystrokeEvenWhenArmedBeforeItIsRead) {
  Press(FunctionKey(5));
  ArmAndBindAll();
  CheckKeys();
  EXPECT_TRUE(journal.empty());
  // The length is given because the text begins with a zero byte, at which a plain literal would
  // end. The second byte, 0x3f, is 63, the code of F5.
  EXPECT_EQ(PollKey(), std::string("\0\x3f", 2));
}

// The order of pressing does not count: F5 starts first although F7 was pressed first. F7 then
// starts at the check point inside F5's action, hence the nested marks.
TEST_F(KeyTraps, KeysPressedTogetherRunF2ToF10NestedAtTheFirstCheckPoint) {
  ArmAndBindAll();
  Press(FunctionKey(7));
  Press(FunctionKey(5));
  CheckKeys();
  EXPECT_EQ(journal, (Journal{"+5", "+7", "-7", "-5"}));
}

TEST_F(KeyTraps, ADisarmingActionTurnsLaterPressesIntoKeystrokes) {
  Action actions[9];
  std::copy(std::begin(Recorders), std::end(Recorders), actions);
  actions[5 - 2] = [] {
    RecordAndDisable<5>();
    Press(FunctionKey(5));  // pressed while the action runs with the keys off
  };
  ArmAndBindAll(actions);
  Press(FunctionKey(5));
  CheckKeys();
  // A second check point shows that the late press did not make the key due again.
  CheckKeys();
  EXPECT_EQ(journal, (Journal{"+5", "-5"}));
  EXPECT_EQ(PollKey(), std::string("\0\x3f", 2));
  EXPECT_EQ(KeyStateOf(5), KeyState::Off);
}

TEST_F(KeyTraps, F2PressedDuringF2RunsOnceMoreHoweverOften) {
  Action actions[9];
  std::copy(std::begin(Recorders), std::end(Recorders), actions);
  // Static, so that the lambda can use it without a capture; it is set to 0 by hand because a
  // static keeps its value if the test is repeated.
  static int runs;
  runs = 0;
  actions[0] = [] {
    CheckKeys();
    if (++runs == 1) {
      for (int i = 0; i < 3; ++i) Press(FunctionKey(2));
    }
    // The key is held while its action runs, so neither of these starts it again. The three
    // presses wait as one until the action has returned, and even then for the next check point
    // outside: runs goes from 1 to 2 and stays there.
    CheckKeys();
    CheckKeys();
  };
  ArmAndBindAll(actions);
  Press(FunctionKey(2));
  CheckKeys();
  EXPECT_EQ(runs, 1);
  CheckKeys();
  EXPECT_EQ(runs, 2);
  CheckKeys();
  EXPECT_EQ(runs, 2);
}

TEST_F(KeyTraps, F5DuringTheF2ActionRunsAtItsNextCheckPoint) {
  Action actions[9];
  std::copy(std::begin(Recorders), std::end(Recorders), actions);
  actions[0] = [] {
    journal.push_back("+2");
    CheckKeys();
    // Pressed after the entry check point, so F5 has to wait for the one that follows the blank
    // mark.
    Press(FunctionKey(5));
    journal.push_back("blank");
    CheckKeys();
    journal.push_back("-2");
  };
  ArmAndBindAll(actions);
  Press(FunctionKey(2));
  CheckKeys();
  EXPECT_EQ(journal, (Journal{"+2", "blank", "+5", "-5", "-2"}));
}

TEST_F(KeyTraps, DisarmingDropsAWaitingPress) {
  ArmAndBindAll();
  Press(FunctionKey(6));
  DisarmKey(6);
  ArmAndBindAll();
  CheckKeys();
  EXPECT_TRUE(journal.empty());
  // The dropped press does not turn into a keystroke either.
  EXPECT_EQ(PollKey(), "");
}

TEST_F(KeyTraps, APressBeforeTheBindingIsDeliveredOnceBound) {
  EnableKeys();
  Press(FunctionKey(9));
  CheckKeys();
  EXPECT_TRUE(journal.empty());
  BindKey(9, Record<9>);
  CheckKeys();
  EXPECT_EQ(journal, (Journal{"+9", "-9"}));
}

// Catching the exception does not end the handling of the error; the traps stay quiet until
// RemoveErrorHandler. The keys are disabled before that call, so the waiting F4 cannot start once
// the handler is gone.
TEST_F(KeyTraps, NoActionStartsWhileAnErrorIsHandled) {
  ArmAndBindAll();
  try {
    RaiseError(ErrorNumber::DeviceTimeout);
  } catch (const RunTimeError&) {
  }
  Press(FunctionKey(4));
  CheckKeys();
  EXPECT_TRUE(journal.empty());
  DisableKeys();  // as the recovery does: the due key is dropped
  RemoveErrorHandler();
  ArmAndBindAll();
  CheckKeys();
  EXPECT_TRUE(journal.empty());
}

struct Transition {
  const char* name;
  bool start_armed;
  enum { Arm, Disarm, KeyDown } event;
  KeyState want;
  bool want_keystroke;  // the press reached the type-ahead queue
};

TEST_F(KeyTraps, TransitionTable) {
  const Transition table[] = {
      {"off, arm", false, Transition::Arm, KeyState::Armed, false},
      {"off, disarm", false, Transition::Disarm, KeyState::Off, false},
      {"off, key down", false, Transition::KeyDown, KeyState::Off, true},
      {"armed, arm", true, Transition::Arm, KeyState::Armed, false},
      {"armed, disarm", true, Transition::Disarm, KeyState::Off, false},
      {"armed, key down", true, Transition::KeyDown, KeyState::Armed, false},
  };
  for (const Transition& t : table) {
    SCOPED_TRACE(t.name);
    // Clears both the traps and the queue, so that no row depends on the one before. F3 is never
    // bound here, so its press can be seen without an action running.
    ResetKeyTraps();
    DiscardKeys();
    if (t.start_armed) ArmKey(3);
    if (t.event == Transition::Arm) ArmKey(3);
    if (t.event == Transition::Disarm) DisarmKey(3);
    if (t.event == Transition::KeyDown) Press(FunctionKey(3));
    EXPECT_EQ(KeyStateOf(3), t.want);
    EXPECT_EQ(!PollKey().empty(), t.want_keystroke);
  }
}

// One thread types while this one keeps switching the traps on and off. Letters are never trapped,
// so all 20000 must arrive. An F5 may become a run or a keystroke, be merged with another press or
// be dropped by a disarm, so only an upper bound holds: a sum above 20000 would mean that a press
// counted twice.
TEST_F(KeyTraps, KeysFromAnotherThreadAreNeitherLostNorDoubled) {
  static int runs;
  runs = 0;
  Action actions[9];
  std::copy(std::begin(Recorders), std::end(Recorders), actions);
  actions[5 - 2] = [] { ++runs; };
  constexpr int Presses = 20000;
  std::atomic<bool> done{false};
  std::thread typist([&] {
    for (int i = 0; i < Presses; ++i) {
      Press(FunctionKey(5));
      Press(Char('a'));
    }
    done = true;
  });
  int letters = 0, f5_keystrokes = 0;
  auto drain = [&] {
    for (std::string key = PollKey(); !key.empty(); key = PollKey()) {
      if (key == "a") ++letters;
      if (key == std::string("\0\x3f", 2)) ++f5_keystrokes;
    }
  };
  while (!done) {
    ArmAndBindAll(actions);
    CheckKeys();
    drain();
    DisableKeys();
    drain();
  }
  typist.join();
  // Collects what was typed between the loop's last drain and the end of the thread; without it
  // some letters could be missing from the count.
  drain();
  EXPECT_EQ(letters, Presses);
  EXPECT_LE(f5_keystrokes + runs, Presses);
}

}  // namespace
}  // namespace quennick
