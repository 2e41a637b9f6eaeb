#pragma once
// The function-key actions that work the telephone line.

namespace quennick {

void HangUp();             // F4
void DialBank();           // F5
void SendAccountNumber();  // F6
void SendSecurityCode();   // F7
void SendDigits();         // F8

}  // namespace quennick
