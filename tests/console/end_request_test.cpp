// The end request's step: a few named rules, then every state against every event.
#include "console/private/end_request.h"

#include <gtest/gtest.h>

#include <ostream>

namespace quennick::detail {

// The enum's value is the index, so the names must stand in the order of its enumerators. The
// operator is outside the unnamed namespace so that gtest finds it by argument-dependent lookup.
std::ostream& operator<<(std::ostream& out, EndState state) {
  const char* names[] = {"None", "Asked", "Holding", "Cut"};
  return out << names[static_cast<int>(state)];
}

std::ostream& operator<<(std::ostream& out, EndEvent event) {
  const char* names[] = {"Request", "Hold", "Bound", "Reset"};
  return out << names[static_cast<int>(event)];
}

namespace {

using enum EndState;
using enum EndEvent;

TEST(EndRequestStep, ARequestEndsEveryWait) {
  EXPECT_FALSE(WaitsEnd(None));
  EXPECT_TRUE(WaitsEnd(NextEndState(None, Request)));
}

// Hold turns Asked into Holding, in which waits run again so that the last sends can finish. A
// further Request leaves Holding as it is.
TEST(EndRequestStep, ASecondRequestDuringTheLastSendsDoesNotCutThemShort) {
  EndState sending = NextEndState(NextEndState(None, Request), Hold);
  EXPECT_FALSE(WaitsEnd(sending));
  EXPECT_EQ(NextEndState(sending, Request), Holding);
}

// Bound turns Holding into Cut, which ends waits again. Request does not lead out of Cut, but Hold
// and Reset do.
TEST(EndRequestStep, TheTimeBoundEndsTheSendsAndNoRequestUndoesIt) {
  EndState cut = NextEndState(Holding, Bound);
  EXPECT_TRUE(WaitsEnd(cut));
  EXPECT_EQ(NextEndState(cut, Request), Cut);
}

TEST(EndRequestStep, AResetForgetsEverything) {
  for (EndState state : {None, Asked, Holding, Cut}) EXPECT_EQ(NextEndState(state, Reset), None);
}

// Four states by four events give 16 rows. Two are easy to miss: Bound in None acts like a request
// and gives Asked, and Hold gives Holding even from Cut.
TEST(EndRequestStep, EveryStateAgainstEveryEvent) {
  struct Row {
    EndState from;
    EndEvent event;
    EndState to;
  };
  // clang-format off
  constexpr Row Table[] = {
      {None,    Request, Asked},   {None,    Hold, Holding}, {None,    Bound, Asked}, {None,    Reset, None},
      {Asked,   Request, Asked},   {Asked,   Hold, Holding}, {Asked,   Bound, Asked}, {Asked,   Reset, None},
      {Holding, Request, Holding}, {Holding, Hold, Holding}, {Holding, Bound, Cut},   {Holding, Reset, None},
      {Cut,     Request, Cut},     {Cut,     Hold, Holding}, {Cut,     Bound, Cut},   {Cut,     Reset, None},
  };
  // clang-format on
  for (const Row& row : Table) {
    EXPECT_EQ(NextEndState(row.from, row.event), row.to) << row.from << " on " << row.event;
  }
}

}  // namespace
}  // namespace quennick::detail
