#include "program/dialing.h"

#include <string>
#include <string_view>

#include "console/console.h"
#include "console/line_editor.h"
#include "console/main_screen.h"
#include "console/screen_text.h"
#include "control/key_trap.h"
#include "control/text_catalogue.h"
#include "control/text_format.h"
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
constexpr ScreenText DigitsSent{text::DigitsSent, 7, CentredInStatus(21)};
// While the touch tones play: {left} still to go of {all} queued.
constexpr ScreenText DigitsToGo{text::DigitsToGo, 7, CentredInStatus(22)};
static_assert(FitsStatusWindow(LineTerminated) && FitsStatusWindow(PickUpPhone) &&
              FitsStatusWindow(DialingNumber) && FitsStatusWindow(AccountNumberSent) &&
              FitsStatusWindow(SecurityCodeSent) && FitsStatusWindow(EnterDigits) &&
              FitsStatusWindow(DigitsSent) && FitsStatusWindow(DigitsToGo));

// The count of the status window's second line, written afresh over the last; 0 to go blanks
// it.
void ShowDigitsToGo(int to_go, int all) {
  PlaceCursor(DigitsToGo.place.row, StatusFirstColumn);
  WriteText(std::string(StatusWidth, ' '));
  if (to_go == 0) return;
  std::string text =
      FormatText(DigitsToGo.text, {{"left", std::to_string(to_go)}, {"all", std::to_string(all)}});
  ShowText({text, DigitsToGo.colour, DigitsToGo.place});
}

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

// The text that says the digits have been sent waits until they have gone out onto the line,
// counted down meanwhile where the port can tell; where the line did not send them, it says why
// itself.
void SendAccountNumber() {
  CheckKeys();
  DisableKeys();
  ClearStatus();
  SendDialCommand(settings.account_number);
  AfterDigitsGoneOut({ShowDigitsToGo, [] { ShowText(AccountNumberSent); }});
  DrawMainScreen();
}

void SendSecurityCode() {
  CheckKeys();
  DisableKeys();
  ClearStatus();
  SendDialCommand(settings.security_code);
  AfterDigitsGoneOut({ShowDigitsToGo, [] { ShowText(SecurityCodeSent); }});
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
  // A port that can tell when its tones end confirms them on the cleared status window; a
  // modem's, and an empty entry, leave it empty.
  if (!digits.empty() && PortTellsDigitsEnd())
    AfterDigitsGoneOut({ShowDigitsToGo, [] { ShowText(DigitsSent); }});
}

}  // namespace quennick
