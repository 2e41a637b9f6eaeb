#pragma once
// The end request as one pure step: asked from outside (the window closed, a signal), held
// while the ending's own last sends go out, and cut short when their time bound has passed.
// Private to the console (keyboard.cpp keeps the state) and its tests.
namespace quennick::detail {

enum class EndState {
  None,     // nothing asked: the waits wait
  Asked,    // an end was asked: every wait ends the program
  Holding,  // the ending's last sends run: the waits wait, and requests are ignored
  Cut,      // the sends' time bound has passed: every wait ends, and requests are ignored
};

enum class EndEvent {
  Request,  // RequestEnd: the window closed, a signal
  Hold,     // HoldEndRequests: the ending begins its last sends
  Bound,    // EndWaitsNow: the sends' time bound has passed
  Reset,    // a fresh keyboard for a new run
};

// The state after `event`. One close of the window or one hang-up may arrive as two requests:
// the second, during the sends, changes nothing.
constexpr EndState NextEndState(EndState state, EndEvent event) {
  switch (event) {
    case EndEvent::Request:
      return state == EndState::None ? EndState::Asked : state;
    case EndEvent::Hold:
      return EndState::Holding;
    case EndEvent::Bound:
      return state == EndState::Holding || state == EndState::Cut ? EndState::Cut : EndState::Asked;
    case EndEvent::Reset:
      return EndState::None;
  }
  return state;
}

// True when a wait of the program thread must end the program.
constexpr bool WaitsEnd(EndState state) {
  return state == EndState::Asked || state == EndState::Cut;
}

}  // namespace quennick::detail
