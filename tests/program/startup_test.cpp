#include "program/startup.h"

#include <gtest/gtest.h>

#include <string>

#include "control/identity.h"
#include "control/key.h"
#include "support/headless_display.h"

namespace quennick {
namespace {

using testing::Press;
using testing::TextAt;

constexpr const char* BankFile =
    "\"\",\"5551234\",\"12345678\",\"9999\",\"MODEM.TXT\",\"ATL3M2\"\r\n";

class Program : public ::testing::Test {
 protected:
  void SetUp() override { run.WriteFile("BANK.DAT", BankFile); }
  testing::ProgramRun run;
};

TEST_F(Program, StartsAtTheMenuAndEndsOnEscapeWithStatus0) {
  run.Start();
  run.Settle();
  EXPECT_EQ(TextAt(4, 27, static_cast<int>(ProgramName.size())), ProgramName);
  EXPECT_EQ(TextAt(17, 30, 21), "ESCAPE - Exit Program");
  Press(Char(27));
  Press(Char(' '));  // ends the closing screen
  EXPECT_EQ(run.Finish(), 0);
  EXPECT_EQ(run.display.restores, 1);
}

TEST_F(Program, F10EndsItToo) {
  run.Start();
  run.Settle();
  Press(FunctionKey(10));
  Press(Char(' '));
  EXPECT_EQ(run.Finish(), 0);
}

TEST_F(Program, OtherKeysInTheIdleLoopChangeNothing) {
  run.Start();
  run.Settle();
  std::string menu = testing::ScreenPixels();
  for (Key key : {Char('a'), Char(13), FunctionKey(1), FunctionKey(11), Extended(scan::Up),
                  Extended(scan::ShiftF1)}) {
    Press(key);
    run.Settle();
  }
  EXPECT_EQ(testing::ScreenPixels(), menu);
  EXPECT_TRUE(run.Running());
}

// The way out when the exit's own modem lines keep failing. Its texts stand where the menu
// leaves the cursor, in its colour, and below the status window, whatever moved the cursor
// since (F2 leaves it in row 23): the status window keeps what it shows.
TEST_F(Program, CtrlCOrCtrlBreakInTheIdleLoopBreaksOffTheProgramAfterAKey) {
  struct BreakCase {
    const char* name;
    Key before;  // pressed first, or Char(0) for none
    Key brk;
  };
  const BreakCase cases[] = {
      {"Ctrl+C", Char(0), Char(3)},
      {"Ctrl+Break", Char(0), CtrlBreak},
      {"Ctrl+C after F2", FunctionKey(2), Char(3)},
  };
  for (const BreakCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::ProgramRun one;
    one.WriteFile("BANK.DAT", BankFile);
    one.Start();
    one.Settle();
    if (c.before != Char(0)) {
      Press(c.before);
      one.Settle();
    }
    // The status window's pixels, frame included: (100,152) to (535,180).
    auto status_window = [] {
      std::string pixels;
      for (int y = 152; y <= 180; ++y) {
        for (int x = 100; x <= 535; ++x) pixels += static_cast<char>(testing::PixelAt(x, y));
      }
      return pixels;
    };
    const std::string status_before = status_window();
    Press(c.brk);
    one.Settle();
    EXPECT_EQ(TextAt(20, 1, 7), "*Break*");
    EXPECT_EQ(testing::ColourAt(20, 1), 14);
    EXPECT_EQ(TextAt(24, 1, 31), "Hit any key to return to system");
    EXPECT_EQ(testing::ColourAt(24, 1), 14);
    EXPECT_EQ(status_window(), status_before);
    EXPECT_TRUE(one.Running());
    Press(FunctionKey(5));  // any key, a function key too
    EXPECT_EQ(one.Finish(), 0);
    EXPECT_EQ(one.display.restores, 1);
  }
}

TEST_F(Program, F2BlanksTheStatusWindowFromTheIdleLoop) {
  run.Start();
  run.Settle();
  Press(FunctionKey(2));
  run.Settle();
  EXPECT_EQ(TextAt(21, 14, 53), std::string(53, ' '));
  EXPECT_TRUE(run.Running());
  Press(Char(27));
  Press(Char(' '));  // ends the closing screen
  EXPECT_EQ(run.Finish(), 0);
}

TEST_F(Program, KeysTypedWhileAnActionRunsAreReadOnePerPassAndEscapeStillEnds) {
  run.Start();
  run.Settle();
  Press(FunctionKey(5));  // the stand-in action disarms the keys and returns
  Press(Char('1'));
  Press(FunctionKey(5));
  Press(Char(27));
  Press(Char(' '));  // ends the closing screen
  EXPECT_EQ(run.Finish(), 0);
}

// The display back end says why on standard error; that line stands for the fatal report.
TEST(ProgramWithoutDisplay, EndsWithStatus1AndNoReport) {
  testing::ProgramRun run;
  run.WriteFile("BANK.DAT", BankFile);
  run.display.open_ok = false;
  ::testing::internal::CaptureStdout();
  run.Start();
  int status = run.Finish();
  std::string said = ::testing::internal::GetCapturedStdout();
  EXPECT_EQ(status, 1);
  EXPECT_EQ(said, "");
}

}  // namespace
}  // namespace quennick
