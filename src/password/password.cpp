#include "password/password.h"

#include "control/key_trap.h"

namespace quennick {

// The password screens come with the password work; until then a stored password opens the
// program and F9 does nothing but disarm the keys.
void LoginCheck() {}

void ChangePassword() {
  CheckKeys();
  DisableKeys();
}

}  // namespace quennick
