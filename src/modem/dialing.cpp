#include "modem/dialing.h"

#include "control/key_trap.h"

namespace quennick {

// Each action begins by disarming the function keys; what they send comes with the modem work.
void HangUp() {
  CheckKeys();
  DisableKeys();
}

void DialBank() {
  CheckKeys();
  DisableKeys();
}

void SendAccountNumber() {
  CheckKeys();
  DisableKeys();
}

void SendSecurityCode() {
  CheckKeys();
  DisableKeys();
}

void SendDigits() {
  CheckKeys();
  DisableKeys();
}

}  // namespace quennick
