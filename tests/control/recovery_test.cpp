// Error recovery, the fatal report and the endings, through the whole program on the headless
// display with the simulated serial line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <optional>
#include <string>

#include "console/display.h"
#include "console/key.h"
#include "support/headless_display.h"
#include "support/simulated_serial.h"

namespace quennick {
namespace {

using testing::ColourAt;
using testing::Press;
using testing::SimulatedDevice;
using testing::TextAt;
using testing::Type;

// Builds a BANK.DAT of one record with six quoted fields and puts `port` in the fifth exactly as
// given. The tests rely on the others: 5551234 is the number F5 is expected to show, and ATL3M2
// heads the bytes the modem receives.
std::string BankFile(const std::string& port) {
  return "\"\",\"5551234\",\"12345678\",\"9999\",\"" + port + "\",\"ATL3M2\"\r\n";
}

constexpr const char* SetupPrompt = "Enter Your Bank's Telephone Number? ";
constexpr const char* KeyPrompt = " Press a key to continue";

// The run is made first, since its reset wires in the quiet serial back end, and ended before
// the simulated line goes.
void EndRun(testing::ProgramRun& run) {
  if (!run.Running()) return;
  RequestEnd();
  run.Finish();
}

// Gives each test a program run and a simulated COM1. Members are destroyed in reverse order, so
// `serial` would go while the program still used it; TearDown therefore ends the run first, even
// after a failed ASSERT.
class Recovery : public ::testing::Test {
 protected:
  // Called for its effect: naming the device puts it on the simulated line before the program
  // looks for it. COM2 is never named, so it stays missing.
  void SetUp() override { Com1(); }
  void TearDown() override { EndRun(run); }
  SimulatedDevice& Com1() { return serial.Device("/dev/ttyS0"); }
  // Waits for the program, then expects `text` at row 1, column 1 in colour 2 and the key
  // prompt.
  void ExpectMessage(const std::string& text) {
    run.Settle();
    // One column more than the text is read, so that a longer message fails too: the 18 characters
    // of "Device unavailable" are compared as 19, the last a blank.
    EXPECT_EQ(TextAt(1, 1, static_cast<int>(text.size()) + 1), text + " ");
    EXPECT_EQ(ColourAt(1, 1), 2);
    EXPECT_EQ(TextAt(22, 28, 24), KeyPrompt);
  }
  void ExpectSetupScreen() {
    run.Settle();
    EXPECT_EQ(TextAt(7, 12, 36), SetupPrompt);
  }
  void ExpectMenu() {
    run.Settle();
    EXPECT_EQ(TextAt(4, 27, 13), "Quennick V1.2");
  }
  // Escape, the closing screen's key, and the status.
  int Leave() {
    Press(Char(27));
    run.Settle();
    Press(Char(' '));
    return run.Finish();
  }

  testing::ProgramRun run;
  testing::SimulatedSerial serial;
};

// An empty `port` still writes the file, with an empty fifth field; only nullopt leaves the file
// out.
struct MessageCase {
  const char* name;
  std::optional<std::string> port;  // nothing: no BANK.DAT
  const char* message;
};

TEST_F(Recovery, EachOfTheFiveMessagesIsFollowedByTheSetupScreen) {
  // clang-format off
  const MessageCase cases[] = {
      {"an empty port specification", "",                          "Modem Settings Incorrect"},
      {"no BANK.DAT",                 std::nullopt,                "File BANK.DAT Not Found"},
      {"a third serial port",         "COM3:2400",                 "File Name Incorrect"},
      {"a modem without DSR",         "COM1:2400,N,8,1,OP110",     "Wrong Com Port or Inactive"},
  };
  // clang-format on
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ProgramRun one;
    testing::SimulatedSerial line;
    line.Device("/dev/ttyS0").SetDsr(false);
    if (c.port) one.WriteFile("BANK.DAT", BankFile(*c.port));
    one.Start();
    one.Settle();
    std::string message = c.message;
    EXPECT_EQ(TextAt(1, 1, static_cast<int>(message.size()) + 1), message + " ");
    EXPECT_EQ(ColourAt(1, 1), 2);
    EXPECT_EQ(TextAt(22, 28, 24), KeyPrompt);
    Press(Char(' '));
    one.Settle();
    EXPECT_EQ(TextAt(7, 12, 36), SetupPrompt);
    // Needed inside the loop body, because `line` is destroyed before `one`. The checks above are
    // EXPECTs, so a failed one still gets here; an ASSERT would return past it.
    EndRun(one);
  }
}

// DSR stays down for the whole test, so the port fails once at the start and again after the setup
// is saved. The first failure leads to the message and the setup, the second to the report.
TEST_F(Recovery, ASecondTimeoutDuringTheSetupEndsWithTheFatalReportAndStatus0) {
  Com1().SetDsr(false);
  run.WriteFile("BANK.DAT", BankFile("COM1:2400,N,8,1,OP110"));
  ::testing::internal::CaptureStdout();
  run.Start();
  ExpectMessage("Wrong Com Port or Inactive");
  Press(Char(' '));
  ExpectSetupScreen();
  for (int field = 0; field < 5; ++field) Press(Char(13));  // saved; the port fails again
  run.Settle();
  const std::string report =
      "Device timeout in line No line number in module QUENNICK at address 0003:0003";
  // The report is 77 characters and a row is 80, so it fits on one row; joining three rows finds
  // it on whichever of them it landed.
  std::string screen = testing::RowText(24) + testing::RowText(23) + testing::RowText(22);
  EXPECT_NE(screen.find(report), std::string::npos) << screen;
  EXPECT_EQ(testing::RowText(24).substr(0, 31), "Hit any key to return to system");
  EXPECT_FALSE(Com1().Dtr());
  EXPECT_TRUE(run.Running());
  Press(FunctionKey(5));  // disarmed: it answers the prompt like any key
  EXPECT_EQ(run.Finish(), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "\r\n" + report + "\r\n");
  EXPECT_EQ(run.display.restores, 1);
}

TEST_F(Recovery, AShortBankFileShowsItsTextAndTheSetupThenAMendedPortReachesTheMenu) {
  run.WriteFile("BANK.DAT", "\"\",\"5551234\"\r\n");
  run.Start();
  ExpectMessage("Input past end of file");
  Press(Char(' '));
  ExpectSetupScreen();
  Press(Char(13));
  Press(Char(13));
  Press(Char(13));
  // Three Enters kept the first three fields; this fills the fourth, the port, with a name that is
  // no serial port.
  Type("MODEM.TXT");
  Press(Char(13));
  Press(Char(13));
  run.Settle();
  Press(Char(' '));
  ExpectMenu();
  EXPECT_EQ(Leave(), 0);
}

// Starting again with the same file would meet the same error over and over, so the key has to
// lead to the setup, where the port can be changed.
TEST_F(Recovery, AMissingPortShowsItsTextAndTheSetupInsteadOfCycling) {
  run.WriteFile("BANK.DAT", BankFile("COM2:2400"));  // no device behind COM2
  run.Start();
  ExpectMessage("Device unavailable");
  Press(Char(' '));
  ExpectSetupScreen();
}

TEST_F(Recovery, F3SavingToAReadOnlyBankFileShowsTheTextThenTheMenuWithTheOldValues) {
  std::string old_file = BankFile("COM1:2400");
  run.WriteFile("BANK.DAT", old_file);
  chmod((run.Directory() / "BANK.DAT").c_str(), 0444);
  run.Start();
  ExpectMenu();
  Press(FunctionKey(3));
  ExpectSetupScreen();
  // Goes into the first field, the telephone number, so that a new value kept in memory after the
  // failed save would show below in place of 5551234.
  Type("777");
  for (int field = 0; field < 5; ++field) Press(Char(13));
  ExpectMessage("Path/File access error");
  Press(Char(' '));
  ExpectMenu();
  EXPECT_EQ(run.ReadFile("BANK.DAT"), old_file);
  // The old values are what the program uses: F5 dials the old number.
  Press(FunctionKey(5));
  run.Settle();
  std::string status = testing::RowText(21) + testing::RowText(22);
  EXPECT_NE(status.find("5551234"), std::string::npos) << status;
  EXPECT_EQ(Leave(), 0);
}

TEST_F(Recovery, AnErrorInsideF5AbandonsTheActionAndShowsTheSetup) {
  run.WriteFile("BANK.DAT", BankFile("COM1:300,N,8,1,DS110"));
  run.Start();
  ExpectMenu();
  // DSR is up for the start, so the port opens and the menu appears; dropping it here puts the
  // failure inside F5.
  Com1().SetDsr(false);
  Press(FunctionKey(5));
  ExpectMessage("Wrong Com Port or Inactive");
  EXPECT_EQ(Com1().Bytes().find("ATDT"), std::string::npos) << "the dial went on";
  Press(Char(' '));
  ExpectSetupScreen();
}

TEST_F(Recovery, EscapeAndF10ShowTheClosingScreenAndSendTheSameBytes) {
  std::string bytes[2];
  Key exits[2] = {Char(27), FunctionKey(10)};
  for (int i = 0; i < 2; ++i) {
    testing::ProgramRun one;
    testing::SimulatedSerial line;
    SimulatedDevice& com1 = line.Device("/dev/ttyS0");
    one.WriteFile("BANK.DAT", BankFile("COM1:2400"));
    one.Start();
    one.Settle();
    Press(exits[i]);
    one.Settle();
    EXPECT_EQ(TextAt(5, 17, 34), "Thanks for using the Quennick V1.2");
    EXPECT_EQ(ColourAt(5, 17), 10);
    // The 34 characters from column 17 end at column 50, so the colour is checked at both ends of
    // the line.
    EXPECT_EQ(ColourAt(5, 50), 10);
    EXPECT_EQ(TextAt(7, 25, 28), "Created to keep Orlan Happy!");
    EXPECT_EQ(ColourAt(7, 25), 14);
    EXPECT_EQ(TextAt(22, 28, 24), KeyPrompt);
    EXPECT_EQ(ColourAt(22, 29), 1);
    EXPECT_EQ(testing::RowText(1), std::string(80, ' '));
    EXPECT_FALSE(com1.Dtr()) << "the port is closed before the closing screen";
    EXPECT_TRUE(one.Running());
    Press(FunctionKey(3));  // disarmed: it ends the wait like any key
    EXPECT_EQ(one.Finish(), 0);
    bytes[i] = com1.Bytes();
    EndRun(one);
  }
  EXPECT_EQ(bytes[0], "ATL3M2;^M\rATH0;^M\rATZ^M\r");
  EXPECT_EQ(bytes[1], bytes[0]);
}

TEST_F(Recovery, AFailedExitSendStartsTheProgramAgain) {
  run.WriteFile("BANK.DAT", BankFile("COM1:2400,N,8,1,CS110"));
  run.Start();
  ExpectMenu();
  // Dropped only after the menu, so that the exit's own send is what fails; the program must then
  // stay and offer the setup instead of ending.
  Com1().SetCts(false);
  Press(Char(27));
  ExpectMessage("Wrong Com Port or Inactive");
  EXPECT_TRUE(run.Running());
  Press(Char(' '));
  ExpectSetupScreen();
}

TEST_F(Recovery, AnEndFromOutsideSendsTheExitLinesDropsDtrAndRestores) {
  run.WriteFile("BANK.DAT", BankFile("COM1:2400"));
  run.Start();
  ExpectMenu();
  // Without this, the check for a low DTR at the end would also pass on a port that never opened.
  ASSERT_TRUE(Com1().Dtr());
  RequestEnd();  // the window closed, or SIGTERM, SIGHUP or SIGINT
  EXPECT_EQ(run.Finish(), 0);
  EXPECT_EQ(Com1().Bytes(), "ATL3M2;^M\rATH0;^M\rATZ^M\r");
  EXPECT_FALSE(Com1().Dtr());
  EXPECT_EQ(run.display.restores, 1);
}

TEST_F(Recovery, AnEndFromOutsideGivesUpOnALineThatNeverClears) {
  run.WriteFile("BANK.DAT", BankFile("COM1:2400,N,8,1,CS60000"));
  run.Start();
  ExpectMenu();
  Com1().SetCts(false);  // watched for a minute: the send would wait that long
  auto start = std::chrono::steady_clock::now();
  RequestEnd();
  EXPECT_EQ(run.Finish(), 0);
  // Six seconds is far under the 60 of CS60000, so passing means the send was abandoned, not
  // waited out.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(6));
  EXPECT_FALSE(Com1().Dtr());
}

}  // namespace
}  // namespace quennick
