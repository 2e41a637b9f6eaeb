#include "modem/dialing.h"

#include <string>
#include <string_view>

#include "console/console.h"
#include "console/line_editor.h"
#include "console/main_screen.h"
#include "control/key_trap.h"
#include "modem/modem_port.h"
#include "settings/settings.h"

namespace quennick {
namespace {

// The tone-dial command that leaves the modem in command mode, so that the call stays a voice
// call and a further command sends more tones on it. "^M" is two printable characters.
void SendDialCommand(std::string_view digits) {
  PortWrite("ATDT");
  PortWrite(digits);
  PortWriteLine(";^M");
}

void WriteAt(int row, int column, int colour, std::string_view text) {
  PlaceCursor(row, column);
  SetColour(colour);
  WriteLine(text);
}

}  // namespace

void HangUp() {
  CheckKeys();
  DisableKeys();
  ClearStatus();
  PortWriteLine("ATH0^M");
  PortWriteLine("ATZ;^M");
  SetColour(3);
  PlaceCursor(21, 30);
  WriteLine("Modem Line Terminated!");
  DisableKeys();
  DrawMainScreen();
}

// Writes before it sends, so that the user reads what is happening while the modem dials.
void DialBank() {
  CheckKeys();
  DisableKeys();
  ClearStatus();
  WriteAt(21, 31, 6, "Pick up your Phone");
  SetColour(4);
  PlaceCursor(22, 18);
  WriteLine("Dialing Bank Telephone Number:");
  WriteAt(22, 49, 5, settings.bank_phone);
  SendDialCommand(settings.bank_phone);
  DrawMainScreen();
}

void SendAccountNumber() {
  CheckKeys();
  DisableKeys();
  ClearStatus();
  SendDialCommand(settings.account_number);
  WriteAt(21, 24, 5, "Your Account Number has been sent");
  DrawMainScreen();
}

void SendSecurityCode() {
  CheckKeys();
  DisableKeys();
  ClearStatus();
  SendDialCommand(settings.security_code);
  WriteAt(21, 24, 6, "Your Security Code has been sent");
  DrawMainScreen();
}

void SendDigits() {
  CheckKeys();
  DisableKeys();
  ClearStatus();
  WriteAt(21, 30, 7, "Enter Digits To Send:");
  PlaceCursor(22, 30);
  SetColour(9);
  std::string digits = ReadLinePlain("");
  SendDialCommand(digits);
  ClearScreen();
  DrawMainScreen();
}

}  // namespace quennick
