#include "program/dialing.h"

#include <string>
#include <string_view>

#include "console/console.h"
#include "console/line_editor.h"
#include "console/main_screen.h"
#include "console/screen_text.h"
#include "control/key_trap.h"
#include "control/text_catalogue.h"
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

// The status texts of the actions. Where centring in the status window would put a text a
// column off its place, the place is given as it stands.
constexpr ScreenText LineTerminated{text::LineTerminated, 3, {21, 30}};
constexpr ScreenText PickUpPhone{text::PickUpPhone, 6, CentredInStatus(21)};
constexpr ScreenText DialingNumber{text::DialingNumber, 4, {22, 18}};
// The bank's number, one blank after DialingNumber.
constexpr ScreenText BankPhone{
    "", 5, {DialingNumber.place.row, DialingNumber.place.column + Length(DialingNumber) + 1}};
constexpr ScreenText AccountNumberSent{text::AccountNumberSent, 5, CentredInStatus(21)};
constexpr ScreenText SecurityCodeSent{text::SecurityCodeSent, 6, CentredInStatus(21)};
constexpr ScreenText EnterDigits{text::EnterDigits, 7, CentredInStatus(21)};
constexpr ScreenText DigitsEntry{"", 9, {22, 30}};  // the prompt of the digits' read, under the ask
static_assert(FitsStatusWindow(LineTerminated) && FitsStatusWindow(PickUpPhone) &&
              FitsStatusWindow(DialingNumber) && FitsStatusWindow(AccountNumberSent) &&
              FitsStatusWindow(SecurityCodeSent) && FitsStatusWindow(EnterDigits));

}  // namespace

void HangUp() {
  CheckKeys();
  DisableKeys();
  ClearStatus();
  PortWriteLine("ATH0^M");
  PortWriteLine("ATZ;^M");
  ShowText(LineTerminated);
  DisableKeys();
  DrawMainScreen();
}

// Writes before it sends, so that the user reads what is happening while the modem dials.
void DialBank() {
  CheckKeys();
  DisableKeys();
  ClearStatus();
  ShowText(PickUpPhone);
  ShowText(DialingNumber);
  ShowText(BankPhone, settings.bank_phone);
  SendDialCommand(settings.bank_phone);
  DrawMainScreen();
}

// The text that says the digits have been sent waits until they have gone out onto the line;
// where the line did not send them, it says why itself.
void SendAccountNumber() {
  CheckKeys();
  DisableKeys();
  ClearStatus();
  SendDialCommand(settings.account_number);
  AfterDigitsGoneOut([] { ShowText(AccountNumberSent); });
  DrawMainScreen();
}

void SendSecurityCode() {
  CheckKeys();
  DisableKeys();
  ClearStatus();
  SendDialCommand(settings.security_code);
  AfterDigitsGoneOut([] { ShowText(SecurityCodeSent); });
  DrawMainScreen();
}

void SendDigits() {
  CheckKeys();
  DisableKeys();
  ClearStatus();
  ShowText(EnterDigits);
  PlaceText(DigitsEntry);
  std::string digits = ReadLinePlain(DigitsEntry.text);
  SendDialCommand(digits);
  ClearScreen();
  DrawMainScreen();
}

}  // namespace quennick
