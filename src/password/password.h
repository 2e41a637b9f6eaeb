#pragma once
// The start-up password check and the password change.

namespace quennick {

// Asks for the password when one is set; returns with the screen cleared when it matches.
void LoginCheck();
// The F9 action: old password, new password, verification, save.
void ChangePassword();

}  // namespace quennick
