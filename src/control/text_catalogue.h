#pragma once
// Every text that the program shows, in one place, grouped by where it appears. The code that
// draws a text keeps its place and colour; a second language would replace this file alone.
// A text with a part that varies names it in braces ("{code}"), filled in by FormatText.
#include <string_view>

namespace quennick::text {

// The program's name with its version: the window's title and what --version prints; and the
// version as it follows a screen's title.
inline constexpr std::string_view ProgramTitle = "Quennick V{version}";
inline constexpr std::string_view VersionTail = " V{version}";

// The menu screen. The title is followed by the version.
inline constexpr std::string_view MenuTitle = "Quennick";
inline constexpr std::string_view Credit = "Touch-tone banking aide";
inline constexpr std::string_view MenuClearStatus = "F2 - Clear Status";
inline constexpr std::string_view MenuSetup = "F3 - Setup System";
inline constexpr std::string_view MenuHangUp = "F4 - Hang Up Line";
inline constexpr std::string_view MenuDial = "F5 - Dial the Bank";
inline constexpr std::string_view MenuAccountNumber = "F6 - Transmit Account Number";
inline constexpr std::string_view MenuSecurityCode = "F7 - Transmit Security Code";
inline constexpr std::string_view MenuTouchTones = "F8 - Transmit Touch Tone's";
inline constexpr std::string_view MenuPassword = "F9 - Change Your Password";
inline constexpr std::string_view MenuEscape = "ESCAPE - Exit Program";
inline constexpr std::string_view StatusCaption = "Status Window";
// Its blanks cover the status texts written at its place before a wait.
inline constexpr std::string_view KeyPrompt = " Press a key to continue         ";

// The line editor and the break.
inline constexpr std::string_view QueryMark = "? ";  // after a prompt that asks for a field
inline constexpr std::string_view RedoFromStart = "Redo from start";
inline constexpr std::string_view BreakMark = "*Break*";
inline constexpr std::string_view ReturnToSystem = "Hit any key to return to system";

// The F4 to F8 actions' status texts. The bank's number follows DialingNumber.
inline constexpr std::string_view LineTerminated = "Modem Line Terminated!";
inline constexpr std::string_view PickUpPhone = "Pick up your Phone";
inline constexpr std::string_view DialingNumber = "Dialing Bank Telephone Number:";
inline constexpr std::string_view AccountNumberSent = "Your Account Number has been sent";
inline constexpr std::string_view SecurityCodeSent = "Your Security Code has been sent";
inline constexpr std::string_view EnterDigits = "Enter Digits To Send:";
inline constexpr std::string_view DigitsSent = "Your digits have been sent";
inline constexpr std::string_view DigitsToGo = "{left} of {all} to go";

// The SIP line's status texts: a call's progress and end, the registration, a refused dial
// and a refused account file ({path} is the file's path as shown).
inline constexpr std::string_view Calling = "Calling";
inline constexpr std::string_view Ringing = "Ringing";
inline constexpr std::string_view Connected = "Connected";
inline constexpr std::string_view HungUp = "Hung up";
inline constexpr std::string_view Declined = "Declined";
inline constexpr std::string_view Busy = "Busy";
inline constexpr std::string_view NotFound = "Not found";
inline constexpr std::string_view NoAnswer = "No answer";
inline constexpr std::string_view LineLost = "Line lost";
inline constexpr std::string_view CallFailed = "Call failed";
inline constexpr std::string_view CallFailedWithCode = "Call failed ({code})";
inline constexpr std::string_view CallFailedUntrusted = "Call failed: certificate not trusted";
inline constexpr std::string_view CallFailedOtherName = "Call failed: certificate for another name";
inline constexpr std::string_view CallFailedExpired = "Call failed: certificate expired";
inline constexpr std::string_view Registered = "Registered";
inline constexpr std::string_view RegistrationFailed = "Registration failed";
inline constexpr std::string_view RegistrationFailedWithCode = "Registration failed ({code})";
inline constexpr std::string_view RegistrationFailedUntrusted =
    "Registration failed: certificate not trusted";
inline constexpr std::string_view RegistrationFailedOtherName =
    "Registration failed: certificate for another name";
inline constexpr std::string_view RegistrationFailedExpired =
    "Registration failed: certificate expired";
inline constexpr std::string_view RegistrationRefused =
    "Registration refused: wrong user name or password ({code})";
inline constexpr std::string_view NoCallUp = "No call is up";
inline constexpr std::string_view DialTheBank = "F5 dials the bank";
inline constexpr std::string_view WaitForAnswer = "Wait for the bank to answer";
inline constexpr std::string_view NothingSent = "Nothing was sent";
inline constexpr std::string_view NoAccount = "No SIP account is set up";
inline constexpr std::string_view NoAccountAdvice = "Write it into {path}";
inline constexpr std::string_view AccountOpenToOthers = "SIP account refused: others can read it";
inline constexpr std::string_view AccountOpenToOthersAdvice = "chmod 600 {path}";
inline constexpr std::string_view AccountOtherOwner = "SIP account refused: another user owns it";
inline constexpr std::string_view AccountOtherOwnerAdvice = "Write your own into {path}";
inline constexpr std::string_view AccountSymbolicLink =
    "SIP account refused: it is a symbolic link";
inline constexpr std::string_view AccountSymbolicLinkAdvice = "Put the file itself at {path}";
inline constexpr std::string_view AccountTooLong = "SIP account refused: the file is too long";
inline constexpr std::string_view AccountUnreadable = "SIP account cannot be read";
inline constexpr std::string_view AccountMalformed = "SIP account line not understood";
inline constexpr std::string_view CheckAccountAdvice = "Check {path}";
// What stands for an account file's path too long for the status window.
inline constexpr std::string_view ShortAccountPath = ".../quennick/sip-account";

// The setup screen: the title, a prompt for each setting, and what follows the last one.
inline constexpr std::string_view SetupTitle = "Quennick Setup";
inline constexpr std::string_view BankPhonePrompt = "Enter Your Bank's Telephone Number";
inline constexpr std::string_view AccountNumberPrompt = "Enter Your Bank Account Number";
inline constexpr std::string_view SecurityCodePrompt = "Your Security Code or Password etc.";
inline constexpr std::string_view PortSpecPrompt =
    "Modem Com Port & Baud Rate. (EXAMPLE) COM2:2400";
inline constexpr std::string_view ModemSetupPrompt =
    "Modem Speaker Setting or Commnands. (EXAMPLE) ATL3M2";
inline constexpr std::string_view UnreadNotWritten =
    "BANK.DAT Could Not Be Read, Nothing Written to Disk";
inline constexpr std::string_view UnreadTypeAll =
    "Type All Five Settings to Replace the Whole File";
inline constexpr std::string_view SetupComplete = "Setup Complete, Writing Information to Disk";
inline constexpr std::string_view GuardFile = "Guard you BANK.DAT file from Hackers!";
inline constexpr std::string_view CheckingModem = "Checking Modem Please Wait";
// The port prompt's hint: the ports found, or the port that a plain TONE or SIP meant.
inline constexpr std::string_view PortsFound = "Ports on this machine:";
inline constexpr std::string_view NoPortsFound =
    "No serial port, sound output or SIP account found here";
// After as many ports as the row holds, for the rest.
inline constexpr std::string_view MorePorts = " ...";
inline constexpr std::string_view ToneMeant =
    "TONE without its colon is a file name: did you mean TONE:?";
inline constexpr std::string_view SipMeant =
    "SIP without its colon is a file name: did you mean SIP:?";

// The password screens and the intruder's fake prompt of the system.
inline constexpr std::string_view LoginPrompt = "Enter Your Password :";
inline constexpr std::string_view OldPasswordPrompt = "Enter Your OLD Password";
inline constexpr std::string_view NewPasswordPrompt = "Enter Your NEW Password";
inline constexpr std::string_view VerifyPrompt = "Verify Your Password";
inline constexpr std::string_view VerifyFailure =
    "Password Verify Failure, Please Re-Enter your password";
inline constexpr std::string_view IntruderGreeting = "Welcome to DOS!";
inline constexpr std::string_view StoredUncheckable = "The stored password cannot be checked.";
inline constexpr std::string_view StoredResetHow =
    "To reset it, empty the first field of BANK.DAT, so that it reads \"\".";
inline constexpr std::string_view StoredResetAfter =
    "The program then starts without a password; F9 sets a new one.";

// The error recovery's explanations, and the fatal report's line.
inline constexpr std::string_view ModemSettingsIncorrect = "Modem Settings Incorrect";
inline constexpr std::string_view BankFileNotFound = "File BANK.DAT Not Found";
inline constexpr std::string_view FileNameIncorrect = "File Name Incorrect";
inline constexpr std::string_view WrongComPort = "Wrong Com Port or Inactive";
inline constexpr std::string_view DeviceFaultOrSpeaker =
    "Device Fault or Speaker Setting Incorrect";
// Below the message of an error that opening the port met.
inline constexpr std::string_view WithoutModem =
    "Without a modem, type the port TONE: (the sound card) or SIP: (a SIP account)";
inline constexpr std::string_view FatalReportLine =
    "{error} in line No line number in module QUENNICK at address {address}";

// The closing screen. The thanks are followed by the version.
inline constexpr std::string_view Thanks = "Thanks for using the Quennick";
inline constexpr std::string_view Dedication = "Created to keep Orlan Happy!";

// The terminal front end: its request for a larger terminal and why it cannot show the screen.
inline constexpr std::string_view TerminalTooSmall =
    "Please make the terminal at least {columns} x {rows} (it is {width} x {height})";
inline constexpr std::string_view CtrlCEnds = "Ctrl+C ends the program";
inline constexpr std::string_view TerminalNeverLarge =
    "the terminal is smaller than {columns} x {rows} (it is {width} x {height})";
inline constexpr std::string_view TermNotSet = "TERM is not set";
inline constexpr std::string_view TerminalUnusable =
    "the terminal \"{name}\" cannot show the screen";
inline constexpr std::string_view NotATerminal = "standard input or output is not a terminal";
inline constexpr std::string_view TerminalUnwatchable = "the terminal cannot be watched";

// The command line's answers, and the lines on standard error that stand for a screen the
// program could not show or never showed.
inline constexpr std::string_view Usage =
    "Usage: quennick\n"
    "Telephone banking by touch tone: dials the bank and sends the account number and the\n"
    "security code as tones through a Hayes modem. It takes no arguments; the settings are\n"
    "kept in BANK.DAT in the current directory. See quennick(1).\n"
    "\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";
inline constexpr std::string_view UnexpectedArgument =
    "quennick: unexpected argument \"{argument}\" (it takes none; see quennick --help)\n";
inline constexpr std::string_view CannotWriteOutput =
    "quennick: cannot write to standard output: {reason}\n";
inline constexpr std::string_view WriteError = "write error";
inline constexpr std::string_view NoDisplay =
    "quennick: no display to open a window on, and {problem}\n";
inline constexpr std::string_view NoWindow = "quennick: no window: {reason}\n";
inline constexpr std::string_view ProblemLine = "quennick: {problem}\n";

}  // namespace quennick::text
